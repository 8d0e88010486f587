#pragma once
// Where the page and the native watchers meet: the page writes its interactive rectangles, its
// interaction mode, its window geometry and the click-away flag; the pointer watcher and the
// capture-combination watcher read them many times a second from threads of their own.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/locked.hpp"
#include "platform/doorbell.hpp"
#include "platform/window_system.hpp"
#include "screen/raise_hold.hpp"

namespace pivra::screen {

// An interactive rectangle of the page in logical page pixels; its edges count as inside.
struct Zone {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const Zone&) const = default;
};

enum class InteractionMode {
    ghost,      // nothing takes mouse input
    floating,   // only the zones take mouse input
    dashboard,  // the whole overlay takes mouse input
};

// The page's own name of a mode ("ghost", "floating", "dashboard"); nullopt for any other text.
std::optional<InteractionMode> interaction_mode_named(std::string_view name);

// The overlay's last known geometry: a cursor in physical screen pixels becomes a page point as
// (cursor - (x, y)) / scale_factor.
struct WindowState {
    double scale_factor = 1.0;  // physical pixels per logical pixel
    double x = 0;               // top-left corner, physical screen pixels
    double y = 0;
    double width = 0;  // page size, logical pixels
    double height = 0;
    bool valid = false;  // set by the first report or stored fit, never reset

    bool operator==(const WindowState&) const = default;
};

// The smallest scale factor the overlay takes from a window or from the page. A factor is usable
// when it is finite and above it; positions are computed with a usable factor, else with 1.0; the
// factor the page is told is never below it (a NaN counts as below, an infinity stays).
inline constexpr double kMinScaleFactor = 0.1;
inline bool usable_scale(double scale) { return std::isfinite(scale) && scale > kMinScaleFactor; }
inline double scale_to_compute(double scale) { return usable_scale(scale) ? scale : 1.0; }
inline double scale_to_report(double scale) { return scale >= kMinScaleFactor ? scale : kMinScaleFactor; }

// The rectangle the overlay assumes when no monitor and no window can be read.
inline constexpr platform::WindowRect kDefaultScreenRect{0, 0, 1920, 1080};

// The overlay window's geometry as the page sees it.
struct ScreenMetrics {
    std::int32_t physical_x = 0;
    std::int32_t physical_y = 0;
    std::uint32_t physical_width = 0;
    std::uint32_t physical_height = 0;
    double scale_factor = 1.0;  // never below 0.1
    double logical_width = 0;
    double logical_height = 0;
};

common::Json to_json(const ScreenMetrics& metrics);

// The metrics of a physical rectangle at a scale (which the caller keeps at or above 0.1); a
// negative side counts as 0.
ScreenMetrics make_screen_metrics(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                  double scale);
inline ScreenMetrics make_screen_metrics(const platform::WindowRect& rect, double scale) {
    return make_screen_metrics(rect.x, rect.y, rect.width, rect.height, scale);
}

// One lock per field; nothing holds two of them at once. Whoever changes a field rings `changed`
// afterwards, so the pointer watcher, which sleeps while nothing moves, looks again.
struct InteractionState {
    platform::Doorbell changed;
    common::Locked<std::vector<Zone>> zones;
    common::Locked<WindowState> window_state;
    common::Locked<InteractionMode> mode{InteractionMode::floating};
    common::Locked<bool> quick_access_click_away{false};
    // Taken while a window of ours must stay above the overlay.
    RaiseHold raise_hold{changed};
};

}  // namespace pivra::screen
