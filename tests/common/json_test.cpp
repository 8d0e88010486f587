#include "common/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using common::Json;

std::string library_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

TEST(JsonText, IsTheLibrarysCompactTextForEveryKindOfValue) {
    const Json values[] = {
        nullptr,
        true,
        0,
        -12,
        18446744073709551615u,
        0.1,
        1e300,
        NAN,
        INFINITY,
        "",
        "plain text ~ with / and \x7f",
        "quote \" backslash \\ and the controls \b\f\n\r\t\x01\x1f",
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa4",  // valid UTF-8 stays as it is
        "bad \xff\xfe and cut \xe2\x82",              // invalid UTF-8 becomes U+FFFD
        Json::array(),
        Json::object(),
        Json::array({"a", 1, Json::array({nullptr, Json::object()}), Json{{"k", "v"}}}),
        // Keys keep their order and are escaped like any string.
        Json{{"z", 1}, {"a", Json{{"b\"c", "\n"}, {"\xc3", false}}}, {"m", Json::array({0.5, "x"})}},
        Json::binary({1, 2, 3}),
    };
    for (const Json& value : values) EXPECT_EQ(common::dump_json(value), library_text(value)) << library_text(value);
}

TEST(JsonText, AppendsAfterWhatIsThere) {
    std::string text = "{\"ok\":";
    for (int i = 0; i < 1000; ++i) common::append_json(text, Json::array({i, "x"}));
    text += '}';
    EXPECT_TRUE(text.starts_with("{\"ok\":[0,\"x\"][1,\"x\"]"));
    EXPECT_TRUE(text.ends_with("[999,\"x\"]}"));

    // A long text of the plain kind, and the same with one byte that needs escaping at its end.
    std::string long_text(1 << 20, 'A');
    const Json plain = Json::array({long_text, 0.5});
    EXPECT_EQ(common::dump_json(plain), library_text(plain));
    long_text.back() = '"';
    const Json escaped = Json::array({long_text, 0.5});
    EXPECT_EQ(common::dump_json(escaped), library_text(escaped));
}

}  // namespace
