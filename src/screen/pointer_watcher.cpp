#include "screen/pointer_watcher.hpp"

#include <algorithm>
#include <cmath>

namespace pivra::screen {

namespace {

// An edge of a zone as a window pixel, saturated to the range that every layer below carries: the
// window system keeps a shape's coordinates and sides in 16 bits, and scales them first. An edge
// past the range lies outside any window, so saturating it keeps what the zone covers.
int saturated_edge(double value) { return static_cast<int>(std::clamp(std::floor(value), kZoneEdgeMin, kZoneEdgeMax)); }

}  // namespace

std::optional<shell::Rect> zone_pixels(const Zone& zone) {
    const double right_edge = zone.x + zone.width;
    const double bottom_edge = zone.y + zone.height;
    // Also false for any NaN, and for an infinite side that starts at the opposite infinity.
    if (!(zone.width >= 0 && zone.height >= 0 && right_edge >= zone.x && bottom_edge >= zone.y)) return std::nullopt;
    const int left = saturated_edge(zone.x);
    const int top = saturated_edge(zone.y);
    const int right = saturated_edge(right_edge);
    const int bottom = saturated_edge(bottom_edge);
    return shell::Rect{left, top, right - left + 1, bottom - top + 1};
}

std::vector<shell::Rect> zone_pixels(const std::vector<Zone>& zones) {
    std::vector<shell::Rect> rects;
    for (const Zone& zone : zones)
        if (auto rect = zone_pixels(zone)) rects.push_back(*rect);
    return rects;
}

PagePoint page_point(const WindowState& window, std::int32_t x, std::int32_t y) {
    const double scale = scale_to_compute(window.scale_factor);
    const double left = std::isfinite(window.x) ? window.x : 0.0;
    const double top = std::isfinite(window.y) ? window.y : 0.0;
    return {(x - left) / scale, (y - top) / scale};
}

bool in_any_zone(const std::vector<Zone>& zones, PagePoint point) {
    for (const Zone& zone : zones) {
        if (zone.x <= point.x && point.x <= zone.x + zone.width && zone.y <= point.y && point.y <= zone.y + zone.height)
            return true;
    }
    return false;
}

PointerWatcher::PointerWatcher(InteractionState& state, const std::atomic<bool>& revealed, platform::Pointer& pointer,
                               OverlayWindow& window, std::function<void()> click_away)
    : state_(state),
      revealed_(revealed),
      pointer_source_(pointer),
      window_(window),
      click_away_(std::move(click_away)) {}

void PointerWatcher::copy_zones() {
    state_.zones.with([this](const std::vector<Zone>& zones) { zones_.assign(zones.begin(), zones.end()); });
    window_state_ = state_.window_state.get();
}

const std::optional<platform::PointerState>& PointerWatcher::pointer() {
    if (!pointer_read_) {
        pointer_ = pointer_source_.read();
        pointer_read_ = true;
    }
    return pointer_;
}

bool PointerWatcher::pointer_in_zone() {
    if (zones_.empty()) return false;
    const auto& cursor = pointer();
    return cursor && in_any_zone(zones_, page_point(window_state_, cursor->x, cursor->y));
}

void PointerWatcher::cycle() {
    pointer_read_ = false;
    const bool exists = window_.exists();
    may_rest_ = exists && revealed_.load();
    if (exists && window_.is_minimized()) {
        if (believed_click_through_) {
            applied_ = {InputShape::Kind::everywhere, {}};
            window_.set_input(applied_);
            believed_click_through_ = false;
        }
        return;
    }

    const InteractionMode mode = state_.mode.get();
    bool interactive = mode == InteractionMode::dashboard;
    if (mode == InteractionMode::floating) {
        copy_zones();
        interactive = pointer_in_zone();
    } else {
        zones_.clear();
    }

    const bool armed = state_.quick_access_click_away.get();
    // The button matters only to a press test of this cycle or the next one.
    const bool watch_button = armed || (mode == InteractionMode::floating && !zones_.empty());
    const bool button_down = watch_button && pointer() && pointer()->left_button;
    const bool fresh_press = button_down && !button_was_down_;

    if (armed && armed_before_ && fresh_press) {
        copy_zones();  // the page may have changed them since
        if (!pointer_in_zone()) {
            state_.quick_access_click_away.set(false);
            click_away_();
        }
    }
    button_was_down_ = button_down;

    const bool revealed = revealed_.load();
    update_shape(exists, revealed, mode);
    if (interactive && believed_click_through_) {
        // While a window of ours must stay above the overlay it is not raised; it is once the
        // hold ends with the cursor still on the page.
        if (revealed && !state_.raise_hold.held()) {
            if (exists) window_.raise();
            believed_click_through_ = false;
        }
    } else if (!interactive && !believed_click_through_) {
        believed_click_through_ = true;
    }

    // A press that went to another window: the keyboard goes back to where the user works.
    if (exists && revealed && fresh_press && mode == InteractionMode::floating && !zones_.empty() && !pointer_in_zone())
        window_.give_back_keyboard();

    armed_before_ = armed;
}

void PointerWatcher::update_shape(bool window_exists, bool revealed, InteractionMode mode) {
    using Kind = InputShape::Kind;
    Kind kind = Kind::nowhere;
    if (revealed) {
        if (mode == InteractionMode::dashboard) kind = Kind::everywhere;
        if (mode == InteractionMode::floating && !zones_.empty()) kind = Kind::zones;
    }
    if (kind == applied_.kind && (kind != Kind::zones || zones_ == applied_.zones)) return;

    const Kind before = applied_.kind;
    applied_.kind = kind;
    if (kind == Kind::zones)
        applied_.zones = zones_;
    else
        applied_.zones.clear();
    if (!window_exists) return;
    window_.set_input(applied_);
    if (kind == Kind::everywhere)
        window_.take_keyboard();
    else if (kind == Kind::nowhere || before == Kind::everywhere)
        window_.give_back_keyboard();
}

bool PointerWatcher::wait_for_change() {
    if (may_rest_) return pointer_source_.wait_for_motion(kPointerRestLimit, state_.changed);
    state_.changed.answer();
    return false;
}

void watch_pointer_loop(PointerWatcher& watcher, const common::Clock& clock, std::stop_token stop) {
    const std::stop_callback wake_on_stop(stop, [&watcher] { watcher.wake(); });
    bool at_once = false;
    while (!stop.stop_requested()) {
        if (!at_once) clock.sleep_for(kPointerPeriod);
        watcher.cycle();
        at_once = watcher.wait_for_change();
    }
}

}  // namespace pivra::screen
