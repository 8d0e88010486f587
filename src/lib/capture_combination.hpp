#pragma once
// The capture combination: the key names the page sends, the watcher's arming rule, and what a
// firing does (copy the selection, put the clipboard back, tell the page where the pointer is).
// The desktop is reached through CaptureDesk, so all of it runs over fakes in tests.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/clock.hpp"
#include "common/json.hpp"
#include "lib/magic_shortcut_state.hpp"
#include "platform/keys.hpp"
#include "screen/interaction_state.hpp"

namespace pivra {

inline constexpr const char* kMagicCaptureEvent = "magic_capture_triggered";

// The virtual-key codes of the names, in order; names that are no key are left out. A name is
// upper-cased (all of Unicode) and then compared whole: " Alt" is no name.
std::vector<std::uint16_t> parse_shortcut_keys(const std::vector<std::string>& names);

// Stores the codes of the names when they give at least two; answers null either way.
common::Json set_magic_capture_shortcut(MagicShortcutState& state, const std::vector<std::string>& names);
common::Json set_magic_capture_shortcut(common::Locked<MagicShortcutState>& state,
                                        const std::vector<std::string>& names);

enum class ArmState { idle, armed, fired };

struct ArmStep {
    ArmState next = ArmState::idle;
    bool fire = false;
    bool operator==(const ArmStep&) const = default;
};

// One look at the combination: whether every held key is down, whether the trigger is.
ArmStep next_arm_state(ArmState state, bool held_down, bool trigger_down);

// A cursor in physical screen pixels as a point of the overlay's page, truncated toward zero and
// kept within 32 bits; a scale that is not finite or not above 0.1 counts as 1, an origin that is
// not finite as 0.
std::pair<std::int32_t, std::int32_t> page_point(std::int32_t cursor_x, std::int32_t cursor_y,
                                                 const screen::WindowState& window);

// The synthetic Ctrl+C, Control included whatever the user holds: a C alone would land as a letter
// in the user's document once the user lets go of Control. (The keys the user holds are let go of
// for the send and pressed again after it, see SyntheticKeys.)
std::vector<platform::KeyEvent> copy_keys();

// What the clipboard held before a synthetic copy.
struct ClipboardSave {
    std::optional<std::string> text;  // its text, when it had one
    // Every format it held, when they fit the cap; null when they did not, or it held nothing.
    std::shared_ptr<const void> everything;
};

enum class Restore { nothing, everything, text };

struct CopyOutcome {
    std::string text;
    Restore restore = Restore::nothing;
    bool operator==(const CopyOutcome&) const = default;
};

// After the copy: an unchanged clipboard gave nothing and is left alone; a changed one gave its
// text, and what it held before goes back: all of it when it was saved whole, else its text when
// that was not empty.
CopyOutcome finish_copy(const ClipboardSave& saved, bool changed, std::optional<std::string> text_now);

// What the watcher needs of the desktop.
class CaptureDesk {
public:
    virtual ~CaptureDesk() = default;

    virtual std::optional<std::pair<std::int32_t, std::int32_t>> cursor() = 0;
    virtual screen::WindowState window_state() = 0;
    virtual std::uint64_t clipboard_sequence() = 0;
    // The reads give up on an owner that stays silent; they never block for long.
    virtual ClipboardSave save_clipboard() = 0;
    virtual std::optional<std::string> read_clipboard_text() = 0;
    virtual void restore_clipboard(const ClipboardSave& saved, Restore what) = 0;
    virtual void send(std::span<const platform::KeyEvent> events) = 0;
    // The selection of the window in front when it can be had without a key: the primary
    // selection (the text last selected) when that window's program owns it. A terminal, where
    // Ctrl+C would interrupt its program, gives "" when it does not. Nothing otherwise: the
    // selection is then copied with Ctrl+C.
    virtual std::optional<std::string> selection_without_keys() = 0;
    // Whether a key other than a modifier is held: the key of a global shortcut, whose grab keeps
    // the keyboard (and a synthetic Ctrl+C) from the window in front until it is let go.
    virtual bool other_keys_held() = 0;
    virtual void emit(common::Json payload) = 0;
};

// Copies the selection of the application in front, as a firing does, and answers its text.
std::string copy_selection(CaptureDesk& desk, const common::Clock& clock);

// grab_selected_text: the selection without a key when it can be had so; else, once the keys of the
// shortcut that asked for it are let go (for at most a second), the modifiers the user may still
// hold released (a held Alt would turn Ctrl+C into something else) and a full Ctrl+C. The copied
// text trimmed, or "".
std::string grab_selection(CaptureDesk& desk, const common::Clock& clock);

// Sends "magic_capture_triggered" for the pointer's position and the copied selection.
void fire_capture(CaptureDesk& desk, const common::Clock& clock);

class CaptureWatcher {
public:
    CaptureWatcher(SharedMagicShortcutState keys, CaptureDesk& desk, platform::Keyboard& keyboard,
                   const common::Clock& clock)
        : keys_(std::move(keys)), desk_(desk), keyboard_(keyboard), clock_(clock) {}

    // One look, a firing when it is due, and the pause before the next look: 20 ms while any key
    // of the combination is down, else until a key or button changes.
    void poll();
    [[noreturn]] void run() {
        for (;;) poll();
    }
    ArmState state() const { return state_; }

private:
    SharedMagicShortcutState keys_;
    CaptureDesk& desk_;
    platform::Keyboard& keyboard_;
    const common::Clock& clock_;
    ArmState state_ = ArmState::idle;
};

}  // namespace pivra
