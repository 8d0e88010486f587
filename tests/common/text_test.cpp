#include "common/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    std::string input;
    std::size_t max_units;
    std::string expected;
};

TEST(LimitUtf16Units, CutsAtUnitsAndRepairsBrokenText) {
    const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, two UTF-16 units
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"short text unchanged", "Inbox - Mail", 511, "Inbox - Mail"},
        {"ascii cut at the limit", "abcdef", 4, "abcd"},
        {"two-byte characters count one unit each", "\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9"},
        {"a pair that fits whole stays", "a" + clef, 3, "a" + clef},
        {"a pair cut in half becomes U+FFFD", "ab" + clef + "c", 3, "ab" + fffd},
        {"invalid byte replaced",
         "a\xFF"
         "b",
         511, "a" + fffd + "b"},
        {"truncated sequence replaced", "a\xE2\x82", 511, "a" + fffd + fffd},
        {"overlong encoding replaced", "\xC0\xAF", 511, fffd + fffd},
        {"encoded surrogate replaced", "\xED\xA0\x80", 511, fffd + fffd + fffd},
        {"empty stays empty", "", 511, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(common::limit_utf16_units(c.input, c.max_units), c.expected) << c.name;
}

TEST(LimitUtf16Units, LongTitleKeepsItsFirst511Units) {
    const std::string title(600, 'x');
    EXPECT_EQ(common::limit_utf16_units(title, 511), std::string(511, 'x'));
}

}  // namespace
