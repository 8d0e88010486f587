#include "common/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::span<const unsigned char> bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(Base64, EncodesWithPaddingOnOneLine) {
    const struct {
        std::string_view plain, encoded;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        // Both characters past the letters and digits, and no line breaks in long input.
        {"\xfb\xff\xbf", "+/+/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::base64_encode(bytes_of(c.plain)), c.encoded) << c.plain;
        const auto back = common::base64_decode(c.encoded);
        ASSERT_TRUE(back) << c.encoded;
        EXPECT_EQ(std::string(back->begin(), back->end()), c.plain);
    }
    const std::string long_text(1000, 'x');
    EXPECT_EQ(common::base64_encode(bytes_of(long_text)).find('\n'), std::string::npos);
}

TEST(Base64, PartsAppendedOneAfterAnotherGiveTheWhole) {
    // Every byte value in every position of the three, read back by the strict decoder.
    std::vector<unsigned char> bytes(3 * 256 * 5 + 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + i / 256);
    const std::string whole = common::base64_encode(bytes);
    EXPECT_EQ(whole.size(), (bytes.size() + 2) / 3 * 4);
    EXPECT_EQ(common::base64_decode(whole), bytes);

    for (std::size_t piece : {3u, 48u, 3u * 256}) {
        std::string text = "kept ";
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            common::base64_append(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)), text);
        EXPECT_EQ(text, "kept " + whole) << piece;
    }
}

TEST(Base64, RefusesTextThatIsNotStandardBase64) {
    for (std::string_view bad : {"Zg", "Zg=", "Z===", "Zm9v!", "-_-_", "Zm9v Zm9v", "Zg==Zg=="})
        EXPECT_FALSE(common::base64_decode(bad)) << bad;
}

}  // namespace
