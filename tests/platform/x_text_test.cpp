#include "platform/linux/x_text.hpp"

#include <gtest/gtest.h>

namespace platform::x11 {
namespace {

// Window names as old clients write them in WM_NAME: Latin-1 (STRING), or compound text, which
// xterm and Xlib write for any text that is not all Latin-1. Every case keeps the text around a
// switch of character set; a set that cannot be read costs its own characters only.
TEST(CompoundText, EveryCharacterSetAndTheTextAroundIt) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"ASCII", "plain title", "plain title"},
        {"Latin-1 in the right half",
         "Gr\xFC\xDF"
         "e",
         "Grüße"},
        // xterm's title "Grüße € u8": the euro sign switches the right half to ISO 8859-15.
        {"a switch to ISO 8859-15 and back to ASCII text",
         "Gr\xFC\xDF"
         "e \x1B-b\xA4 u8",
         "Grüße € u8"},
        {"Cyrillic, ISO 8859-5", "\x1B-L\xBF\xE0\xD8\xD2\xD5\xE2!", "Привет!"},
        // xterm's title "日本語 ok".
        {"JIS X 0208 in the left half, then ASCII", "\x1B$(BF|K\\8l\x1B(B ok", "日本語 ok"},
        {"GB 2312 in the right half", "\x1B$)A\xD6\xD0\xCE\xC4 x", "中文 x"},
        {"KS C 5601 in the right half", "\x1B$)C\xC7\xD1\xB1\xB9", "한국"},
        {"JIS X 0201 katakana", "\x1B)I\xB1\xB2", "ｱｲ"},
        {"a UTF-8 segment", "a\x1B%G\xF0\x9F\x98\x80\x1B%@b", "a😀b"},
        {"an extended segment in a named encoding", std::string("\x1B%/1\x80\x8Akoi8-r\x02\xED\xC9\xD2 ok"), "Мир ok"},
        {"an unknown set, then ASCII", "\x1B-Z\xA4\xA5 ok", "�� ok"},
        {"the text's direction is dropped",
         "\x9B"
         "1]abc\x9B]",
         "abc"},
        {"control characters are dropped",
         "a\x07\x7F"
         "b",
         "ab"},
        {"a two-byte character cut off", "ok \x1B$(BF", "ok "},
        {"a two-byte character with a byte in the other half", "\x1B$)A\xD6\x21x", "�!x"},
    };
    for (const Case& c : cases) EXPECT_EQ(compound_text_to_utf8(c.bytes), c.text) << c.name;
}

TEST(Latin1, EveryByteIsItsCodePoint) {
    EXPECT_EQ(latin1_to_utf8("Caf\xE9 \xA4\xFF"), "Café ¤ÿ");
    EXPECT_EQ(latin1_to_utf8(""), "");
}

}  // namespace
}  // namespace platform::x11
