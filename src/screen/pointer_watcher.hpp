#pragma once
// The pointer watcher: every 50 ms it decides where the overlay takes the mouse, from the mode and
// the zones that the page last reported, and tells the page when the user pressed the left button
// outside its quick-access panel.
//
// The window's input shape does the click-through: after the reveal it is the zones in "floating"
// mode, empty in "ghost" mode and the whole window in "dashboard" mode. A click thus reaches the
// page exactly where the page shows something, whatever the watcher's timing. The watcher still
// follows the cursor into and out of the zones: when it enters one, the overlay is raised again,
// in case another window went over it meanwhile.
//
// Keyboard: the whole overlay taking the mouse (the dashboard) takes the keyboard with it, and
// gives it back when it closes; a press on the page takes it too (the shell's window does that),
// and a press outside every zone or a page that shows nothing clickable gives it back.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "common/clock.hpp"
#include "platform/pointer.hpp"
#include "screen/interaction_state.hpp"
#include "shell/window.hpp"

namespace pivra::screen {

inline constexpr std::string_view kClickAwayEvent = "quick_access_click_away";
inline constexpr std::chrono::milliseconds kPointerPeriod{50};
// While the pointer rests and the page changes nothing, the watcher still looks this often.
inline constexpr std::chrono::seconds kPointerRestLimit{1};

// Where the overlay takes mouse input.
struct InputShape {
    enum class Kind { nowhere, zones, everywhere };
    Kind kind = Kind::nowhere;
    std::vector<Zone> zones;  // for Kind::zones
    bool operator==(const InputShape&) const = default;
};

// Zone edges saturate to this range of window pixels, so a zone of any size or place (infinite
// sides included) becomes a rectangle whose arithmetic never overflows, here or in the window
// system: one that covers the window still covers it, one outside it still covers none of it.
inline constexpr double kZoneEdgeMin = -2.0;
inline constexpr double kZoneEdgeMax = 16383.0;

// The window pixels (logical) that a zone covers: its right and bottom edges are inside, so their
// pixels belong to it. Nothing for a zone that holds no point (a negative or NaN side).
std::optional<shell::Rect> zone_pixels(const Zone& zone);
std::vector<shell::Rect> zone_pixels(const std::vector<Zone>& zones);

struct PagePoint {
    double x = 0;
    double y = 0;
};

// A screen point as a point of the page. A scale factor of 0.1 or less, or one that is not
// finite, counts as 1.0; a position that is not finite counts as 0.
PagePoint page_point(const WindowState& window, std::int32_t x, std::int32_t y);

// All four edges inside; a NaN anywhere puts the point in no zone.
bool in_any_zone(const std::vector<Zone>& zones, PagePoint point);

// What the watcher asks of the window "main". Calls come from the watcher's thread.
class OverlayWindow {
public:
    virtual ~OverlayWindow() = default;
    virtual bool exists() = 0;
    virtual bool is_minimized() = 0;
    virtual void set_input(const InputShape& shape) = 0;
    // Always on top, and over every other window again.
    virtual void raise() = 0;
    virtual void take_keyboard() = 0;
    // Only while the overlay still has the keyboard.
    virtual void give_back_keyboard() = 0;
};

class PointerWatcher {
public:
    PointerWatcher(InteractionState& state, const std::atomic<bool>& revealed, platform::Pointer& pointer,
                   OverlayWindow& window, std::function<void()> click_away);

    // One look; costs one pointer read when the cursor matters (zones to hit, or the click-away
    // armed), and touches the window only when what it should do changes.
    void cycle();

    // Sleeps until the pointer moves, a button changes, the page changes what the watcher reads,
    // or kPointerRestLimit passes: a cycle with none of these would decide what the last one did.
    // Returns at once before the reveal and while the window is unknown, which nothing rings for.
    // True when a button went down or up: the next cycle should come at once, before a short
    // press is over.
    bool wait_for_change();
    // Ends that wait early; from any thread.
    void wake() { state_.changed.ring(); }

private:
    void copy_zones();
    const std::optional<platform::PointerState>& pointer();
    bool pointer_in_zone();
    void update_shape(bool window_exists, bool revealed, InteractionMode mode);

    InteractionState& state_;
    const std::atomic<bool>& revealed_;
    platform::Pointer& pointer_source_;
    OverlayWindow& window_;
    std::function<void()> click_away_;

    // Kept from one completed cycle to the next.
    bool believed_click_through_ = true;  // setup leaves the window letting every click through
    bool button_was_down_ = false;
    bool armed_before_ = false;
    bool may_rest_ = false;  // the last cycle saw the window, after the reveal
    InputShape applied_;     // nowhere, as setup leaves it

    // This cycle's copies; their storage is kept, so a quiet cycle allocates nothing.
    std::vector<Zone> zones_;
    WindowState window_state_;
    bool pointer_read_ = false;
    std::optional<platform::PointerState> pointer_;
};

// A cycle every 50 ms, the first one 50 ms after the start, until stop is requested (the program's
// watcher never stops); between cycles it waits for a change, so at most one cycle comes in each
// 50 ms while the pointer moves (one more at once for a button) and none while everything rests.
void watch_pointer_loop(PointerWatcher& watcher, const common::Clock& clock, std::stop_token stop = {});

}  // namespace pivra::screen
