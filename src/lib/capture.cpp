#include "lib/capture.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/image_codec.hpp"
#include "windows_taskbar/window_image_cache.hpp"

namespace pivra {

std::int32_t scaled_side(double side, double scale) {
    const float product = static_cast<float>(side) * static_cast<float>(scale);
    if (std::isnan(product)) return 0;
    if (product >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (product <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(product);  // toward zero
}

std::optional<platform::Monitor> monitor_at(const std::vector<platform::Monitor>& monitors, std::int32_t x,
                                            std::int32_t y) {
    for (const platform::Monitor& monitor : monitors) {
        const auto& r = monitor.rect;
        if (x >= r.x && y >= r.y && std::int64_t{x} < std::int64_t{r.x} + r.width &&
            std::int64_t{y} < std::int64_t{r.y} + r.height)
            return monitor;
    }
    return std::nullopt;
}

platform::Grab ScreenWithoutOverlay::grab_screen(const platform::WindowRect& rect) {
    const platform::WindowHandle overlay = below_.window();
    if (overlay && screen_.compositing()) {
        platform::Grab grab = screen_.grab_screen_without(rect, overlay);
        if (grab.ok()) return grab;
    }
    platform::Grab grab = screen_.grab_screen(rect);
    if (grab.ok()) below_.fill_in(grab.picture, rect);
    return grab;
}

Outcome capture_fullscreen(platform::Pointer& pointer, platform::Monitors& monitors, platform::ScreenCapture& capture) {
    const auto position = pointer.read();
    const std::int32_t x = position ? position->x : 0;
    const std::int32_t y = position ? position->y : 0;
    const auto monitor = monitor_at(monitors.monitors(), x, y);
    if (!monitor)
        return failure("no monitor contains the point (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    const auto& rect = monitor->rect;
    const platform::Grab grab = capture.grab_screen(
        {rect.x, rect.y, scaled_side(rect.width, kMonitorScale), scaled_side(rect.height, kMonitorScale)});
    if (!grab.ok()) return failure(grab.error);
    const common::EncodedImage png = common::encode_png(grab.picture);
    if (!png.ok()) return failure(png.error);
    common::Json answer = common::Json::object();
    answer["image"] = common::png_data_url(png.bytes);
    answer["x"] = rect.x;
    answer["y"] = rect.y;
    answer["width"] = static_cast<std::uint32_t>(std::max(rect.width, 0));
    answer["height"] = static_cast<std::uint32_t>(std::max(rect.height, 0));
    return success(std::move(answer));
}

std::optional<std::string> capture_window_image(platform::WindowHandle window, platform::ScreenCapture& capture,
                                                platform::WindowGeometry& geometry) {
    if (!capture.is_window(window)) {
        windows_taskbar::forget_window_image(window);
        return std::nullopt;
    }
    if (geometry.is_iconic(window)) return windows_taskbar::cached_window_image(window);
    const auto rect = geometry.outer_rect(window);
    if (!rect || rect->width < 1 || rect->height < 1 ||
        std::int64_t{rect->width} * rect->height * 4 > std::numeric_limits<std::int32_t>::max())
        return windows_taskbar::cached_window_image(window);
    // With a compositing manager the window's own picture, whole even where covered; without one,
    // what the screen shows under it.
    const platform::Grab grab = capture.compositing() ? capture.grab_window(window, *rect) : capture.grab_screen(*rect);
    if (!grab.ok()) return windows_taskbar::cached_window_image(window);
    const common::EncodedImage jpeg = common::encode_jpeg(grab.picture);
    if (!jpeg.ok()) return windows_taskbar::cached_window_image(window);
    std::string url = common::jpeg_data_url(jpeg.bytes);
    windows_taskbar::cache_window_image(window, url);
    return url;
}

common::Picture cut(const common::Picture& picture, const platform::WindowRect& area) {
    common::Picture out(area.width, area.height);
    if (out.empty()) return out;
    const std::int64_t left = std::max<std::int64_t>(area.x, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{area.x} + area.width, picture.width);
    if (right <= left) return out;
    for (std::int32_t y = 0; y < area.height; ++y) {
        const std::int64_t from = std::int64_t{area.y} + y;
        if (from < 0 || from >= picture.height) continue;
        std::memcpy(out.row(y) + (left - area.x) * 4, picture.row(static_cast<std::int32_t>(from)) + left * 4,
                    static_cast<std::size_t>(right - left) * 4);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------
// The area capture

struct AreaCapture::Pending {
    std::vector<Answer> answers;
    std::shared_ptr<const common::Picture> frozen;
    platform::WindowRect screen;
    screen::RaiseHold::Guard hold;
    std::function<void(std::string)> put_png_on_clipboard;
};

void AreaCapture::start(Services services, Answer answer) {
    std::shared_ptr<Pending> pending;
    {
        std::lock_guard lock(mutex_);
        if (current_) {
            current_->answers.push_back(std::move(answer));
            return;
        }
        pending = std::make_shared<Pending>();
        pending->answers.push_back(std::move(answer));
        current_ = pending;
    }

    const auto screen = services.monitors.screen();
    if (!screen) return finish(pending, failure("the screen cannot be read"));
    platform::Grab grab = services.capture.grab_screen(*screen);
    if (!grab.ok()) return finish(pending, failure(grab.error));
    pending->frozen = std::make_shared<const common::Picture>(std::move(grab.picture));
    pending->screen = *screen;
    pending->put_png_on_clipboard = services.put_png_on_clipboard;
    // The overlay stays below the selection until it closes.
    pending->hold = services.raise_hold.hold();

    platform::AreaSelection& selection = services.selection;
    std::weak_ptr<Pending> weak = pending;
    // Nothing selected in time: the selection closes, which answers null.
    services.after(kAreaSelectionPatience, [this, weak, &selection] {
        bool shown = false;
        {
            std::lock_guard lock(mutex_);
            auto still = weak.lock();
            shown = still && still == current_;
        }
        if (shown) selection.close();
    });
    selection.start(pending->frozen, *screen, [this, pending](platform::AreaChoice choice) {
        switch (choice.kind) {
            case platform::AreaChoice::Kind::cancelled:
                return finish(pending, success());
            case platform::AreaChoice::Kind::failed:
                return finish(pending, failure(choice.error));
            case platform::AreaChoice::Kind::area:
                break;
        }
        const platform::WindowRect area{choice.area.x - pending->screen.x, choice.area.y - pending->screen.y,
                                        choice.area.width, choice.area.height};
        const common::EncodedImage png = common::encode_png(cut(*pending->frozen, area));
        if (!png.ok()) return finish(pending, failure(png.error));
        if (pending->put_png_on_clipboard) pending->put_png_on_clipboard(png.bytes);
        finish(pending, success(common::png_data_url(png.bytes)));
    });
}

void AreaCapture::finish(const std::shared_ptr<Pending>& pending, Outcome outcome) {
    std::vector<Answer> answers;
    {
        std::lock_guard lock(mutex_);
        answers.swap(pending->answers);
        if (current_ == pending) current_.reset();
    }
    pending->hold.release();
    pending->frozen.reset();
    for (Answer& answer : answers) answer(outcome);
}

AreaCapture& area_capture() {
    static AreaCapture capture;
    return capture;
}

}  // namespace pivra
