#pragma once
// Pictures of the screen and of windows for the page: the monitor under the pointer as a PNG, an
// area that the user selects as a PNG, and one window as a JPEG.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lib/outcome.hpp"
#include "platform/area_selection.hpp"
#include "platform/monitors.hpp"
#include "platform/pointer.hpp"
#include "platform/screen_capture.hpp"
#include "platform/window_geometry.hpp"
#include "screen/raise_hold.hpp"
#include "shell/screen_below.hpp"

namespace pivra {

// X11 root coordinates are device pixels: a monitor's picture has one pixel per unit.
inline constexpr double kMonitorScale = 1.0;
// How long a selection may wait for the user: 600 looks 100 ms apart.
inline constexpr std::chrono::milliseconds kAreaSelectionPatience{600 * 100};

// trunc(side * scale) with the product in 32-bit floating point; NaN counts as 0 and a product
// beyond the 32-bit range as the nearest end of it.
std::int32_t scaled_side(double side, double scale);

// The screen as the user's own windows make it, without the program's overlay: neither what the
// overlay shows (notes, translucent layers) nor the black it leaves without a compositing manager.
// With a compositing manager the screen is put together from the other windows' pictures; without
// one, what the overlay covers is put back from what it kept of the screen below it. Window
// pictures and the rest come from `screen` unchanged.
class ScreenWithoutOverlay final : public platform::ScreenCapture {
public:
    ScreenWithoutOverlay(platform::ScreenCapture& screen, const shell::ScreenBelow& below)
        : screen_(screen), below_(below) {}

    platform::Grab grab_screen(const platform::WindowRect& rect) override;
    platform::Grab grab_screen_without(const platform::WindowRect& rect, platform::WindowHandle left_out) override {
        return screen_.grab_screen_without(rect, left_out);
    }
    bool is_window(platform::WindowHandle window) override { return screen_.is_window(window); }
    bool compositing() override { return screen_.compositing(); }
    platform::Grab grab_window(platform::WindowHandle window, const platform::WindowRect& rect) override {
        return screen_.grab_window(window, rect);
    }

private:
    platform::ScreenCapture& screen_;
    const shell::ScreenBelow& below_;
};

// The monitor whose rectangle holds the point; nothing when none does.
std::optional<platform::Monitor> monitor_at(const std::vector<platform::Monitor>& monitors, std::int32_t x,
                                            std::int32_t y);

// The monitor under the pointer ((0, 0) when the pointer cannot be read) as
// {"image": PNG data URL, "x", "y", "width", "height"}, or the failing step's error text.
Outcome capture_fullscreen(platform::Pointer& pointer, platform::Monitors& monitors, platform::ScreenCapture& capture);

// The window as a JPEG data URL, stored in the window image cache; the cached picture when the
// window is minimized or cannot be captured; nothing when it has none. A handle that names no
// window loses its cached picture.
std::optional<std::string> capture_window_image(platform::WindowHandle window, platform::ScreenCapture& capture,
                                                platform::WindowGeometry& geometry);

// The part of the picture under `area` (picture pixels); black where it lies outside.
common::Picture cut(const common::Picture& picture, const platform::WindowRect& area);

// The area capture: one selection at a time over a frozen picture of the whole screen; every
// call made while it is shown gets its answer. The answer is a PNG data URL of the selected area
// (also put on the clipboard), null when the user cancels or does not select within the
// patience, or an error text. Nothing waits on a thread meanwhile.
class AreaCapture {
public:
    using Answer = std::function<void(Outcome)>;

    struct Services {
        platform::ScreenCapture& capture;
        platform::Monitors& monitors;
        platform::AreaSelection& selection;
        screen::RaiseHold& raise_hold;
        // Puts PNG bytes on the clipboard as image/png.
        std::function<void(std::string png)> put_png_on_clipboard;
        // Runs f once after the delay, on any thread.
        std::function<void(std::chrono::milliseconds delay, std::function<void()> f)> after;
    };

    // `answer` is called exactly once, maybe before start returns.
    void start(Services services, Answer answer);

private:
    struct Pending;
    void finish(const std::shared_ptr<Pending>& pending, Outcome outcome);

    std::mutex mutex_;
    std::shared_ptr<Pending> current_;
};

AreaCapture& area_capture();

}  // namespace pivra
