// Monitors through XRandR (1.5 monitors: what the desktop shows as one screen each), and the
// window manager's work area (_NET_WORKAREA of the current desktop) cut to each monitor.

#include "platform/monitors.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <array>

#include "platform/linux/x_display.hpp"

namespace platform {

namespace {

std::optional<WindowRect> intersection(const WindowRect& a, const WindowRect& b) {
    const std::int64_t left = std::max(a.x, b.x);
    const std::int64_t top = std::max(a.y, b.y);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
    if (right <= left || bottom <= top) return std::nullopt;
    return WindowRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                      static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
}

class X11Monitors final : public Monitors {
public:
    std::vector<Monitor> monitors() override {
        Display* display = x11::this_thread_display();
        if (!display || !has_randr(display)) return {};
        const Window root = DefaultRootWindow(display);
        int count = 0;
        XRRMonitorInfo* infos = XRRGetMonitors(display, root, True, &count);
        if (!infos) return {};
        const std::optional<WindowRect> work = work_area(display, root);
        std::vector<Monitor> result;
        result.reserve(static_cast<std::size_t>(std::max(count, 0)));
        for (int i = 0; i < count; ++i) {
            Monitor monitor;
            monitor.rect = {infos[i].x, infos[i].y, infos[i].width, infos[i].height};
            monitor.primary = infos[i].primary != 0;
            monitor.work_area = monitor.rect;
            if (work) monitor.work_area = intersection(monitor.rect, *work).value_or(monitor.rect);
            result.push_back(monitor);
        }
        XRRFreeMonitors(infos);
        return result;
    }

    std::optional<WindowRect> screen() override {
        Display* display = x11::this_thread_display();
        if (!display) return std::nullopt;
        const int number = DefaultScreen(display);
        return WindowRect{0, 0, DisplayWidth(display, number), DisplayHeight(display, number)};
    }

private:
    bool has_randr(Display* display) {
        if (display != checked_) {
            checked_ = display;
            int event_base = 0, error_base = 0, major = 0, minor = 0;
            randr_ = XRRQueryExtension(display, &event_base, &error_base) && XRRQueryVersion(display, &major, &minor) &&
                     (major > 1 || (major == 1 && minor >= 5));
            workarea_ = XInternAtom(display, "_NET_WORKAREA", False);
            current_desktop_ = XInternAtom(display, "_NET_CURRENT_DESKTOP", False);
        }
        return randr_;
    }

    // The work area of the current desktop; nothing without a window manager that publishes one.
    std::optional<WindowRect> work_area(Display* display, Window root) {
        long desktop = 0;
        if (x11::read_longs(display, root, current_desktop_, XA_CARDINAL, &desktop, 1) != 1) desktop = 0;
        if (desktop < 0 || desktop > 64) desktop = 0;
        std::array<long, 4 * 65> areas{};
        const int read =
            x11::read_longs(display, root, workarea_, XA_CARDINAL, areas.data(), static_cast<int>(areas.size()));
        const long at = 4 * desktop;
        if (read < at + 4) return std::nullopt;
        const WindowRect area{static_cast<std::int32_t>(areas[at]), static_cast<std::int32_t>(areas[at + 1]),
                              static_cast<std::int32_t>(areas[at + 2]), static_cast<std::int32_t>(areas[at + 3])};
        if (area.width <= 0 || area.height <= 0) return std::nullopt;
        return area;
    }

    Display* checked_ = nullptr;
    bool randr_ = false;
    Atom workarea_ = None;
    Atom current_desktop_ = None;
};

}  // namespace

Monitors& monitors_for_this_thread() {
    thread_local X11Monitors monitors;
    return monitors;
}

}  // namespace platform
