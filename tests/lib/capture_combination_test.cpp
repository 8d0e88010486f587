#include "lib/capture_combination.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace pivra {
namespace {

using namespace std::chrono_literals;
using platform::KeyEvent;
using platform::VirtualKey;

TEST(ShortcutKeys, NamesBecomeCodes) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::uint16_t> codes;
    };
    const Case cases[] = {
        {{"CommandOrControl", "LButton"}, {0x11, 0x01}},
        {{"alt", "q"}, {0x12, 0x51}},
        {{"Ctrl", "Ctrl", "LButton"}, {0x11, 0x11, 0x01}},
        {{"LeftClick", "RightClick"}, {0x01, 0x02}},
        {{"CommandOrControl", "F5"}, {0x11}},
        {{" Alt", "Q"}, {0x51}},
        {{"Shift", "7", "xbutton2", "Escape", "Return", "Super", "Backspace"},
         {0x10, 0x37, 0x06, 0x1B, 0x0D, 0x5B, 0x08}},
        // Full upper-casing: the long s is an S, the dotless i an I.
        {{"\xC5\xBFhift", "\xC4\xB1"}, {0x10, 0x49}},
        {{"", "+", "\xFF", "ä", "Numpad1"}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_shortcut_keys(c.names), c.codes) << ::testing::PrintToString(c.names);
}

TEST(ShortcutKeys, FewerThanTwoCodesKeepTheCombination) {
    common::Locked<MagicShortcutState> state;
    EXPECT_EQ(set_magic_capture_shortcut(state, {"CommandOrControl", "F5"}), nullptr);
    EXPECT_EQ(state.get().keys, (std::vector<std::uint16_t>{0x02, 0x01}));
    set_magic_capture_shortcut(state, {"alt", "q"});
    EXPECT_EQ(state.get().keys, (std::vector<std::uint16_t>{0x12, 0x51}));
    // Thousands of odd tokens cost nothing and change nothing.
    std::vector<std::string> odd(5000, "\x01\xF0\x9F");
    set_magic_capture_shortcut(state, odd);
    EXPECT_EQ(state.get().keys, (std::vector<std::uint16_t>{0x12, 0x51}));
}

TEST(ArmingRule, EveryRow) {
    struct Case {
        ArmState state;
        bool held;
        bool trigger;
        ArmStep step;
    };
    const ArmState any[] = {ArmState::idle, ArmState::armed, ArmState::fired};
    for (ArmState s : any) {
        EXPECT_EQ(next_arm_state(s, false, false), (ArmStep{ArmState::idle, false}));
        EXPECT_EQ(next_arm_state(s, false, true), (ArmStep{s, false}));
        EXPECT_EQ(next_arm_state(s, true, false), (ArmStep{ArmState::armed, false}));
    }
    EXPECT_EQ(next_arm_state(ArmState::armed, true, true), (ArmStep{ArmState::fired, true}));
    EXPECT_EQ(next_arm_state(ArmState::idle, true, true), (ArmStep{ArmState::idle, false}));
    EXPECT_EQ(next_arm_state(ArmState::fired, true, true), (ArmStep{ArmState::fired, false}));
}

TEST(PagePoint, ScaleOriginAndLimits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::int32_t cx, cy;
        double scale, x, y;
        std::pair<std::int32_t, std::int32_t> point;
    };
    const Case cases[] = {
        {2220, 300, 1.5, 1920, 0, {200, 200}},
        {1900, 300, 1.5, 1920, 0, {-13, 200}},  // truncated toward zero
        {2220, 300, 0.05, 1920, 0, {300, 300}},
        {2220, 300, nan, 1920, 0, {300, 300}},
        {2220, 300, 1.0, nan, inf, {2220, 300}},
        {std::numeric_limits<std::int32_t>::max(),
         std::numeric_limits<std::int32_t>::min(),
         0.2,
         -1e12,
         1e12,
         {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}},
    };
    for (const Case& c : cases) {
        screen::WindowState window;
        window.scale_factor = c.scale;
        window.x = c.x;
        window.y = c.y;
        EXPECT_EQ(page_point(c.cx, c.cy, window), c.point) << c.cx << "," << c.cy << " scale " << c.scale;
    }
}

// Records what the watcher did, in order, with the fake clock's time.
class FakeClock final : public common::Clock {
public:
    TimePoint now() const override { return at; }
    void sleep_for(std::chrono::nanoseconds duration) const override {
        sleeps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(duration));
        at += duration;
    }
    mutable TimePoint at{};
    mutable std::vector<std::chrono::milliseconds> sleeps;
};

struct FakeClipboard {
    std::string kind = "text";  // "text", "picture" or "" (empty)
    std::string text = "before";
    std::uint64_t sequence = 0;
};

class FakeDesk final : public CaptureDesk {
public:
    explicit FakeDesk(FakeClock& clock) : clock_(clock) {}

    std::optional<std::pair<std::int32_t, std::int32_t>> cursor() override { return std::pair{2220, 300}; }
    screen::WindowState window_state() override {
        screen::WindowState w;
        w.scale_factor = 1.5;
        w.x = 1920;
        return w;
    }
    std::uint64_t clipboard_sequence() override { return clipboard.sequence; }
    ClipboardSave save_clipboard() override {
        ClipboardSave saved;
        if (clipboard.kind == "text") saved.text = clipboard.text;
        if (!clipboard.kind.empty()) saved.everything = std::make_shared<FakeClipboard>(clipboard);
        return saved;
    }
    std::optional<std::string> read_clipboard_text() override {
        if (clipboard.kind != "text") return std::nullopt;
        return clipboard.text;
    }
    void restore_clipboard(const ClipboardSave& saved, Restore what) override {
        restored.push_back(what);
        if (what == Restore::everything) {
            const auto& before = *std::static_pointer_cast<const FakeClipboard>(saved.everything);
            clipboard.kind = before.kind;
            clipboard.text = before.text;
        } else if (what == Restore::text) {
            clipboard = {"text", *saved.text, clipboard.sequence};
        }
        ++clipboard.sequence;
    }
    void send(std::span<const KeyEvent> events) override {
        sent.insert(sent.end(), events.begin(), events.end());
        sent_at.push_back(clock_.at);
        if (selection) {
            clipboard = {"text", *selection, clipboard.sequence + 1};
        }
    }
    std::optional<std::string> selection_without_keys() override { return without_keys; }
    bool other_keys_held() override {
        ++key_looks;
        return clock_.at < keys_let_go_at;
    }
    void emit(common::Json payload) override {
        events.push_back(std::move(payload));
        emitted_at.push_back(clock_.at);
    }

    FakeClipboard clipboard;
    std::optional<std::string> selection;       // what a copy puts on the clipboard
    std::optional<std::string> without_keys;    // the selection had without a key
    common::Clock::TimePoint keys_let_go_at{};  // a shortcut's key is held until then
    int key_looks = 0;
    std::vector<KeyEvent> sent;
    std::vector<common::Clock::TimePoint> sent_at;
    std::vector<Restore> restored;
    std::vector<common::Json> events;
    std::vector<common::Clock::TimePoint> emitted_at;

private:
    FakeClock& clock_;
};

class FakeKeyboard final : public platform::Keyboard {
public:
    std::vector<bool> held(std::span<const VirtualKey> keys) override {
        std::vector<bool> result;
        for (VirtualKey key : keys) result.push_back(down.count(key) && down.at(key));
        return result;
    }
    bool wait_for_input() override {
        ++waits;
        return true;
    }
    bool other_keys_held() override { return false; }
    std::map<VirtualKey, bool> down;
    int waits = 0;
};

struct Watcher {
    Watcher() : keys(make_magic_shortcut_state()), desk(clock), watcher(keys, desk, keyboard, clock) {
        set_magic_capture_shortcut(*keys, {"CommandOrControl", "LButton"});
    }
    void look(bool control, bool button) {
        keyboard.down[platform::vk::kControl] = control;
        keyboard.down[platform::vk::kLeftButton] = button;
        watcher.poll();
    }
    FakeClock clock;
    SharedMagicShortcutState keys;
    FakeDesk desk;
    FakeKeyboard keyboard;
    CaptureWatcher watcher;
};

TEST(CaptureWatcher, OneFirePerPressAgainWithControlHeld) {
    Watcher w;
    w.desk.selection = "word";
    w.look(true, false);
    w.look(true, true);  // fires
    w.look(true, true);  // held longer: nothing more
    w.look(true, false);
    w.look(true, true);  // clicked again with Control still down: fires again
    ASSERT_EQ(w.desk.events.size(), 2u);
    // Control is pressed for the copy even though the user holds it: the user may let go before the
    // C, which alone would land as a letter.
    using namespace platform;
    const std::vector<KeyEvent> copy = {key_down(vk::kControl), key_down(vk::kC), key_up(vk::kC), key_up(vk::kControl)};
    std::vector<KeyEvent> twice = copy;
    twice.insert(twice.end(), copy.begin(), copy.end());
    EXPECT_EQ(w.desk.sent, twice);
    EXPECT_EQ(w.desk.key_looks, 0) << "the combination's copy waits for no key";
    EXPECT_EQ(w.desk.events[0], (common::Json{{"text", "word"}, {"x", 200}, {"y", 200}}));
    EXPECT_EQ(common::dump_json(w.desk.events[0]), R"({"text":"word","x":200,"y":200})");
}

TEST(CaptureWatcher, TriggerFirstFiresNothingAndReleasingControlLeavesItFired) {
    Watcher w;
    w.look(false, true);
    w.look(true, true);  // button first, then Control: nothing
    EXPECT_TRUE(w.desk.events.empty());
    w.look(true, false);
    w.look(true, true);
    EXPECT_EQ(w.desk.events.size(), 1u);
    w.look(false, true);  // Control let go while the button is down
    EXPECT_EQ(w.watcher.state(), ArmState::fired);
    w.look(false, false);
    EXPECT_EQ(w.watcher.state(), ArmState::idle);
}

TEST(CaptureWatcher, PollsEvery20msWhileHeldSleepsOnInputWhenUpAndFiresAfter100ms) {
    Watcher w;
    w.look(false, false);
    EXPECT_EQ(w.keyboard.waits, 1);
    EXPECT_TRUE(w.clock.sleeps.empty());
    w.look(true, false);
    EXPECT_EQ(w.clock.sleeps, (std::vector<std::chrono::milliseconds>{20ms}));
    const auto seen_down = w.clock.at;
    w.look(true, true);
    EXPECT_EQ(w.clock.sleeps, (std::vector<std::chrono::milliseconds>{20ms, 100ms, 20ms}));
    ASSERT_EQ(w.desk.sent_at.size(), 1u);
    EXPECT_EQ(w.desk.sent_at[0], seen_down);
    EXPECT_EQ(w.desk.emitted_at[0] - seen_down, 100ms);
    EXPECT_EQ(w.keyboard.waits, 1);
}

TEST(CaptureWatcher, ClipboardAfterTheCopy) {
    struct Case {
        const char* name;
        std::string before_kind;
        std::optional<std::string> selection;
        std::string text;
        std::vector<Restore> restored;
        std::string kind_after;
        std::string text_after;
    };
    const Case cases[] = {
        {"a word over other text", "text", "word", "word", {Restore::everything}, "text", "before"},
        {"a word over a picture", "picture", "word", "word", {Restore::everything}, "picture", ""},
        {"a word over nothing", "", "word", "word", {}, "text", "word"},
        {"nothing selected", "text", std::nullopt, "", {}, "text", "before"},
    };
    for (const Case& c : cases) {
        Watcher w;
        w.desk.clipboard.kind = c.before_kind;
        if (c.before_kind == "picture") w.desk.clipboard.text = "";
        w.desk.selection = c.selection;
        const auto before_sequence = w.desk.clipboard.sequence;
        w.look(false, false);
        w.look(false, true);  // Control is not held: the copy presses and releases it
        w.look(true, false);
        w.look(true, true);
        ASSERT_EQ(w.desk.events.size(), 1u) << c.name;
        EXPECT_EQ(w.desk.events[0]["text"], c.text) << c.name;
        EXPECT_EQ(w.desk.restored, c.restored) << c.name;
        EXPECT_EQ(w.desk.clipboard.kind, c.kind_after) << c.name;
        EXPECT_EQ(w.desk.clipboard.text, c.text_after) << c.name;
        if (!c.selection) {
            EXPECT_EQ(w.desk.clipboard.sequence, before_sequence) << c.name;
        }
    }
}

// The selection is read without a key when the desk can (the primary selection of the window in
// front, or a terminal's ""); only otherwise does a Ctrl+C go out, and only then is the clipboard
// touched. Both forms of the copy follow the same rule.
TEST(CopySelection, WithoutAKeyWhenItCanElseAFullControlC) {
    using namespace platform;
    const std::vector<KeyEvent> copy = {key_down(vk::kControl), key_down(vk::kC), key_up(vk::kC), key_up(vk::kControl)};
    struct Case {
        const char* name;
        std::optional<std::string> without_keys;
        std::optional<std::string> selection;
        std::string copied;
        bool keys_sent;
    };
    const Case cases[] = {
        {"the primary selection of the window in front", "a word", "should not be copied", "a word", false},
        {"a terminal that selected nothing", "", "should not be copied", "", false},
        {"no selection to be had without a key", std::nullopt, "x", "x", true},
        {"nothing selected anywhere", std::nullopt, std::nullopt, "", true},
    };
    for (const Case& c : cases) {
        for (bool grab : {false, true}) {
            FakeClock clock;
            FakeDesk desk(clock);
            desk.without_keys = c.without_keys;
            desk.selection = c.selection;
            const std::string copied = grab ? grab_selection(desk, clock) : copy_selection(desk, clock);
            EXPECT_EQ(copied, c.copied) << c.name << (grab ? " (grab)" : "");
            if (!c.keys_sent) {
                EXPECT_TRUE(desk.sent.empty()) << c.name;
                EXPECT_TRUE(clock.sleeps.empty()) << c.name;
                EXPECT_TRUE(desk.restored.empty()) << c.name;
                EXPECT_EQ(desk.clipboard.text, "before") << c.name;
                continue;
            }
            // The copy ends with a whole Ctrl+C, never a bare C.
            ASSERT_GE(desk.sent.size(), copy.size()) << c.name;
            EXPECT_TRUE(std::equal(copy.begin(), copy.end(), desk.sent.end() - std::ssize(copy))) << c.name;
        }
    }
}

TEST(GrabSelection, ReleasesHeldModifiersCopiesWaits150msAndTrims) {
    FakeClock clock;
    FakeDesk desk(clock);
    desk.selection = "  word \n";
    EXPECT_EQ(grab_selection(desk, clock), "word");
    using namespace platform;
    std::vector<KeyEvent> expected = {key_up(vk::kAlt),         key_up(vk::kLeftAlt), key_up(vk::kRightAlt),
                                      key_up(vk::kControl),     key_up(vk::kShift),   key_up(vk::kLeftWindows),
                                      key_up(vk::kRightWindows)};
    expected.insert(expected.end(), {key_down(vk::kControl), key_down(vk::kC), key_up(vk::kC), key_up(vk::kControl)});
    EXPECT_EQ(desk.sent, expected);
    EXPECT_EQ(clock.sleeps, (std::vector<std::chrono::milliseconds>{150ms}));
    EXPECT_EQ(desk.restored, (std::vector<Restore>{Restore::everything}));
    EXPECT_EQ(desk.clipboard.text, "before");

    // Nothing selected: "", the clipboard untouched; a terminal's own selection comes trimmed.
    FakeDesk nothing(clock);
    EXPECT_EQ(grab_selection(nothing, clock), "");
    EXPECT_TRUE(nothing.restored.empty());
    FakeDesk terminal(clock);
    terminal.without_keys = " ls -la\n";
    EXPECT_EQ(grab_selection(terminal, clock), "ls -la");
    EXPECT_TRUE(terminal.sent.empty());
}

// While the key of the shortcut that asked for the selection is held, its grab has the keyboard: a
// Ctrl+C sent then reaches this program instead of the window in front. The copy waits for it to
// be let go, but not without end; a selection had without a key waits for nothing.
TEST(GrabSelection, TheCopyWaitsForTheShortcutsKeyToBeLetGo) {
    struct Case {
        const char* name;
        std::chrono::milliseconds held_for;
        std::optional<std::string> without_keys;
        std::optional<std::chrono::milliseconds> sent_after;  // none: no key sent
    };
    const Case cases[] = {
        {"no key held", 0ms, std::nullopt, 0ms},
        {"let go after 35 ms", 35ms, std::nullopt, 40ms},
        {"held for 5 s: sent after 1 s all the same", 5000ms, std::nullopt, 1000ms},
        {"held, with the primary selection at hand", 5000ms, "word", std::nullopt},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        FakeDesk desk(clock);
        const auto start = clock.at;
        desk.keys_let_go_at = start + c.held_for;
        desk.without_keys = c.without_keys;
        desk.selection = "word";
        EXPECT_EQ(grab_selection(desk, clock), "word") << c.name;
        if (!c.sent_after) {
            EXPECT_TRUE(desk.sent_at.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(desk.sent_at.size(), 2u) << c.name;
        EXPECT_EQ(desk.sent_at[0] - start, *c.sent_after) << c.name;
    }
}

TEST(FinishCopy, TextRestoredOnlyWhenSavedWholeFailed) {
    ClipboardSave text_only{std::string("old"), nullptr};
    EXPECT_EQ(finish_copy(text_only, true, "new"), (CopyOutcome{"new", Restore::text}));
    ClipboardSave empty_text{std::string(""), nullptr};
    EXPECT_EQ(finish_copy(empty_text, true, std::nullopt), (CopyOutcome{"", Restore::nothing}));
    EXPECT_EQ(finish_copy(text_only, false, "new"), (CopyOutcome{"", Restore::nothing}));
}

}  // namespace
}  // namespace pivra
