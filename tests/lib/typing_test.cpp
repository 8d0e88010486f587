#include "lib/typing.hpp"

#include <gtest/gtest.h>
#include <algorithm>

#include "fake_host.hpp"
#include "fakes/fake_window_system.hpp"
#include "lib/dispatcher.hpp"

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
        {std::string("x\x1b[2J\x07\x7f\xc2\x9b", 9),
         plus(releases(), {down('x'), up('x'), down('['), up('['), down('2'), up('2'), down('J'), up('J')})},
        {"\xff", plus(releases(), {down(0xFFFD), up(0xFFFD)})},
    };
    for (const Case& c : cases) EXPECT_EQ(typing_events(c.text), c.events) << ::testing::PrintToString(c.text);
}

// A terminal takes Shift+Enter as Enter and would run the line typed so far: there every kind of
// line break is a space, and nothing else changes.
TEST(TypingEvents, IntoATerminalNoLineBreakIsEnter) {
    const auto command = plus(releases(), {down('l'), up('l'), down('s'), up('s'), down(' '), up(' '), down('x'),
                                           up('x'), down(' '), up(' ')});
    for (const std::string text : {"ls\r\nx\n", "ls\rx\r", "ls\nx\r\n"}) {
        const auto events = typing_events(text, true);
        EXPECT_EQ(events, command) << ::testing::PrintToString(text);
        EXPECT_EQ(std::count(events.begin(), events.end(), key_down(vk::kEnter)), 0);
    }
    EXPECT_EQ(typing_events("a\tb", true), typing_events("a\tb"));
}

TEST(TypingEvents, MoreThanOneSendCarriesIsAnError) {
    EXPECT_EQ(typing_limit_error(0xFFFFFFFFull), std::nullopt);
    EXPECT_EQ(typing_limit_error(0x100000000ull), std::optional<std::string>("The text is too long to type"));
}

TEST(GrabSelectedText, ReleasesAndTrim) {
    EXPECT_EQ(grab_release_keys(), (std::vector<KeyEvent>{key_up(0x12), key_up(0xA4), key_up(0xA5), key_up(0x11),
                                                          key_up(0x10), key_up(0x5B), key_up(0x5C)}));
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
        // What is typed into a terminal runs as a command.
        {"editable terminal", F{.text_kind = true, .editable = true, .focusable = true, .text = true, .terminal = true},
         false},
    };
    for (const Case& c : cases) EXPECT_EQ(takes_text(c.element), c.answer) << c.name;
}

// Holds each typing or grab until the test lets it finish, as the input thread would.
class HeldTyping final : public TypingQueue {
public:
    void type(std::string text, Done done) override {
        typed.push_back(text);
        pending.push_back(
            [done = std::move(done), text] { done(text.size() > 3 ? failure(kTextTooLongToType) : success()); });
    }
    void grab(Grabbed done) override {
        pending.push_back([done = std::move(done)] { done("word"); });
    }
    void finish_next() {
        auto next = std::move(pending.front());
        pending.erase(pending.begin());
        next();
    }
    std::vector<std::string> typed;
    std::vector<std::function<void()>> pending;
};

struct Rows {
    testing::FakeHost host;
    HeldTyping typing;
    fakes::FakeWindowSystem windows;
    Rows() {
        host.typing_queue = &typing;
        host.windows = &windows;
    }
    testing::Call call(std::string name, common::ArgsJson args = common::ArgsJson::object()) {
        testing::Call c(std::move(name), std::move(args));
        EXPECT_TRUE(dispatch(host, c.request));
        c.release();
        host.run_tasks();
        return c;
    }
};

std::string answers_of(const testing::Call& c) {
    std::string text;
    for (const auto& answer : *c.answers) text += (answer.ok ? "ok " : "err ") + common::dump_json(answer.value) + ";";
    return text;
}

TEST(TypingRows, TextsAnswerOnceTypedInCallOrderAndGrabsWaitTheirTurn) {
    Rows rows;
    auto first = rows.call("type_text_at_cursor", {{"text", "ab"}});
    auto second = rows.call("type_text_at_cursor", {{"text", "long text"}});
    auto grab = rows.call("grab_selected_text");
    EXPECT_EQ(rows.typing.typed, (std::vector<std::string>{"ab", "long text"}));
    EXPECT_EQ(answers_of(first) + answers_of(second) + answers_of(grab), "");
    rows.typing.finish_next();
    EXPECT_EQ(answers_of(first), "ok null;");
    EXPECT_EQ(answers_of(second), "");
    rows.typing.finish_next();
    EXPECT_EQ(answers_of(second), "err \"The text is too long to type\";");
    rows.typing.finish_next();
    EXPECT_EQ(answers_of(grab), "ok \"word\";");
}

TEST(TextFieldRow, AnswersTheChainOrFalseWhenNothingOrNobodyAnswersInTime) {
    using F = platform::FocusedElement;
    const F editable{.text_kind = true, .editable = true, .focusable = true, .text = true};
    enum class Service { answers, silent, late };
    struct Case {
        const char* name;
        bool front;
        Service service;
        std::optional<F> element;
        const char* at_once;
        const char* after_patience;
        std::string window_class = "Gedit";
    };
    const Case cases[] = {
        {"no window in front", false, Service::answers, std::nullopt, "ok false;", "ok false;"},
        {"an editable entry", true, Service::answers, editable, "ok true;", "ok true;"},
        // A terminal by its class is no text field, whatever its accessibility says (xterm has none).
        {"a terminal", true, Service::answers, editable, "ok false;", "ok false;", "XTerm"},
        {"a terminal, silent", true, Service::silent, std::nullopt, "ok false;", "ok false;", "URxvt"},
        {"a silent service", true, Service::silent, std::nullopt, "", "ok false;"},
        // The answer of a question given up on changes nothing.
        {"an entry found too late", true, Service::late, editable, "", "ok false;"},
    };
    for (const Case& c : cases) {
        Rows rows;
        if (c.front) {
            platform::WindowFacts front;
            front.handle = 0x600001;
            front.pid = 42;
            front.class_name = c.window_class;
            rows.windows.foreground = front;
        }
        std::vector<std::uint32_t> asked;
        std::function<void(std::optional<F>)> late_answer;
        if (c.service != Service::silent) {
            rows.host.focus_lookup = [&](const platform::WindowFacts& window, auto done) {
                asked.push_back(window.pid);
                if (c.service == Service::late)
                    late_answer = std::move(done);
                else
                    done(c.element);
            };
        }
        auto call = rows.call("check_text_field_focus");
        EXPECT_EQ(answers_of(call), c.at_once) << c.name;
        rows.host.advance(std::chrono::milliseconds(1999));
        EXPECT_EQ(answers_of(call), c.at_once) << c.name;
        rows.host.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(answers_of(call), c.after_patience) << c.name;
        if (late_answer) late_answer(c.element);
        EXPECT_EQ(answers_of(call), c.after_patience) << c.name;
        if (c.service != Service::silent && c.front && c.window_class == "Gedit") {
            EXPECT_FALSE(asked.empty()) << c.name;
            EXPECT_EQ(std::count(asked.begin(), asked.end(), 42u), std::ssize(asked)) << c.name;
        }
    }
}

// While a global shortcut's key is held, the window in front has no focused element at all; once it
// is let go the text field has the focus again.
TEST(TextFieldRow, AWindowWithoutAFocusedElementIsAskedAgainBeforeTheAnswerIsNo) {
    using F = platform::FocusedElement;
    const F editable{.text_kind = true, .editable = true, .focusable = true, .text = true};
    const F button{.focusable = true};
    struct Case {
        const char* name;
        int found_at_ask;  // the ask that finds `element`; 0: none does
        std::optional<F> element;
        int answered_after_ms;
        const char* answer;
        std::size_t asks;
    };
    const Case cases[] = {
        {"never a focused element", 0, std::nullopt, 400, "ok false;", 5},
        {"the field focused again at the third ask", 3, editable, 200, "ok true;", 3},
        {"a focused button answers at once", 1, button, 0, "ok false;", 1},
    };
    for (const Case& c : cases) {
        Rows rows;
        platform::WindowFacts front;
        front.handle = 0x600001;
        front.pid = 42;
        rows.windows.foreground = front;
        std::vector<std::uint32_t> asked;
        rows.host.focus_lookup = [&](const platform::WindowFacts& window, auto done) {
            asked.push_back(window.pid);
            done(static_cast<int>(asked.size()) == c.found_at_ask ? c.element : std::nullopt);
        };
        auto call = rows.call("check_text_field_focus");
        if (c.answered_after_ms > 0) {
            rows.host.advance(std::chrono::milliseconds(c.answered_after_ms - 1));
            EXPECT_EQ(answers_of(call), "") << c.name;
            rows.host.advance(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(answers_of(call), c.answer) << c.name;
        rows.host.advance(std::chrono::milliseconds(2000));
        EXPECT_EQ(answers_of(call), c.answer) << c.name;
        EXPECT_EQ(asked.size(), c.asks) << c.name;
    }
}

}  // namespace
}  // namespace pivra
