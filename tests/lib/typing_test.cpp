#include "lib/typing.hpp"

#include <gtest/gtest.h>

namespace pivra {
namespace {

using namespace platform;

std::vector<KeyEvent> releases() {
    return {key_up(vk::kControl), key_up(vk::kAlt), key_up(vk::kShift), key_up(vk::kLeftWindows),
            key_up(vk::kRightWindows)};
}

std::vector<KeyEvent> plus(std::vector<KeyEvent> head, std::initializer_list<KeyEvent> tail) {
    head.insert(head.end(), tail);
    return head;
}

KeyEvent down(char32_t c) { return {0, c, false}; }
KeyEvent up(char32_t c) { return {0, c, true}; }

TEST(TypingEvents, LineBreaksTabsControlsAndCharacters) {
    const auto a_break_b = plus(releases(), {down('a'), up('a'), key_down(vk::kShift), key_down(vk::kEnter),
                                             key_up(vk::kEnter), key_up(vk::kShift), down('b'), up('b')});
    EXPECT_EQ(a_break_b.size(), 13u);
    struct Case {
        std::string text;
        std::vector<KeyEvent> events;
    };
    const Case cases[] = {
        {"a\r\nb", a_break_b},
        {"a\rb", a_break_b},
        {"a\nb", a_break_b},
        {"", releases()},
        {"\t", plus(releases(), {key_down(vk::kTab), key_up(vk::kTab)})},
        // Beyond the basic plane a character is one key, not two surrogates.
        {"é€😀", plus(releases(), {down(U'é'), up(U'é'), down(U'€'), up(U'€'), down(U'😀'), up(U'😀')})},
        // Escape, bell, delete and C1 controls have no key here.
        {std::string("x\x1b[2J\x07\x7f\xc2\x9b", 9), plus(releases(), {down('x'), up('x'), down('['), up('['),
                                                                    down('2'), up('2'), down('J'), up('J')})},
        {"\xff", plus(releases(), {down(0xFFFD), up(0xFFFD)})},
    };
    for (const Case& c : cases) EXPECT_EQ(typing_events(c.text), c.events) << ::testing::PrintToString(c.text);
}

TEST(TypingEvents, MoreThanOneSendCarriesIsAnError) {
    EXPECT_EQ(typing_limit_error(0xFFFFFFFFull), std::nullopt);
    EXPECT_EQ(typing_limit_error(0x100000000ull), std::optional<std::string>("The text is too long to type"));
}

TEST(GrabSelectedText, ReleasesAndTrim) {
    EXPECT_EQ(grab_release_keys(),
              (std::vector<KeyEvent>{key_up(0x12), key_up(0xA4), key_up(0xA5), key_up(0x11), key_up(0x10),
                                     key_up(0x5B), key_up(0x5C)}));
    EXPECT_EQ(trim_copied_text("  word \n"), "word");
    EXPECT_EQ(trim_copied_text(" \t\r\n"), "");
}

TEST(TextFieldFocus, TheChain) {
    using F = FocusedElement;
    struct Case {
        const char* name;
        std::optional<F> element;
        bool answer;
    };
    const Case cases[] = {
        {"no element", std::nullopt, false},
        {"editable entry", F{.text_kind = true, .editable = true, .focusable = true, .text = true}, true},
        {"read-only entry", F{.text_kind = true, .focusable = true, .text = true}, false},
        {"entry not focusable but editable", F{.text_kind = true, .editable = true}, true},
        {"button", F{.focusable = true}, false},
        {"not focusable", F{.editable = true, .text = true}, false},
        {"editable text of another kind", F{.editable = true, .focusable = true, .text = true}, true},
        {"read-only text of another kind", F{.focusable = true, .text = true}, false},
        {"editable value with text", F{.editable = true, .focusable = true, .editable_text = true, .has_text = true},
         true},
        {"editable value, empty", F{.editable = true, .focusable = true, .editable_text = true}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(takes_text(c.element), c.answer) << c.name;
}

}  // namespace
}  // namespace pivra
