// Window rectangles, moves and the minimized state on X11.

#include "platform/window_geometry.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <array>

#include "platform/linux/x_display.hpp"

namespace platform {

namespace {

constexpr long kIconicState = 3;  // ICCCM WM_STATE

class X11WindowGeometry final : public WindowGeometry {
public:
    std::optional<WindowRect> outer_rect(WindowHandle handle) override {
        Display* display = connect();
        if (!display || handle == 0) return std::nullopt;
        const Window window = static_cast<Window>(handle);
        Window root = None;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (!XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth)) return std::nullopt;
        Window child = None;
        if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) return std::nullopt;
        // The frame that a window manager put around it: left, right, top, bottom.
        std::array<long, 4> frame{};
        if (x11::read_longs(display, window, frame_extents_, XA_CARDINAL, frame.data(), 4) != 4) frame = {};
        const std::int64_t left = std::int64_t{x} - frame[0] - border;
        const std::int64_t top = std::int64_t{y} - frame[2] - border;
        const std::int64_t outer_width = std::int64_t{width} + 2 * border + frame[0] + frame[1];
        const std::int64_t outer_height = std::int64_t{height} + 2 * border + frame[2] + frame[3];
        return WindowRect{clamp(left), clamp(top), clamp(outer_width), clamp(outer_height)};
    }

    bool move_resize(WindowHandle handle, const WindowRect& rect) override {
        Display* display = connect();
        if (!display || handle == 0) return false;
        // X refuses a side of 0.
        XMoveResizeWindow(display, static_cast<Window>(handle), rect.x, rect.y,
                          static_cast<unsigned>(std::max(rect.width, 1)),
                          static_cast<unsigned>(std::max(rect.height, 1)));
        XFlush(display);
        return true;
    }

    bool is_iconic(WindowHandle handle) override {
        Display* display = connect();
        if (!display || handle == 0) return false;
        if (handle != watched_) {
            // From now on the server tells us when the window's state properties change, and when
            // the window goes: its id may then come back as another program's window.
            XSelectInput(display, static_cast<Window>(handle), PropertyChangeMask | StructureNotifyMask);
            watched_ = handle;
            known_ = false;
        }
        // Reads what has arrived without asking the server anything.
        while (XEventsQueued(display, QueuedAfterReading) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == PropertyNotify && event.xproperty.window == static_cast<Window>(watched_) &&
                (event.xproperty.atom == wm_state_ || event.xproperty.atom == net_wm_state_))
                known_ = false;
            if (event.type == DestroyNotify && event.xdestroywindow.window == static_cast<Window>(watched_)) {
                // Whatever has this id now is watched afresh.
                XSelectInput(display, static_cast<Window>(handle), PropertyChangeMask | StructureNotifyMask);
                known_ = false;
            }
        }
        if (!known_) {
            iconic_ = read_iconic(display, static_cast<Window>(handle));
            known_ = true;
        }
        return iconic_;
    }

private:
    static std::int32_t clamp(std::int64_t value) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
    }

    Display* connect() {
        Display* display = x11::this_thread_display();
        if (display && display != display_) {
            display_ = display;
            frame_extents_ = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
            wm_state_ = XInternAtom(display, "WM_STATE", False);
            net_wm_state_ = XInternAtom(display, "_NET_WM_STATE", False);
            hidden_ = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
        }
        return display;
    }

    bool read_iconic(Display* display, Window window) {
        long state = 0;
        if (x11::read_longs(display, window, wm_state_, wm_state_, &state, 1) == 1 && state == kIconicState)
            return true;
        std::array<long, 32> states{};
        const int count = x11::read_longs(display, window, net_wm_state_, XA_ATOM, states.data(), 32);
        return std::find(states.begin(), states.begin() + count, static_cast<long>(hidden_)) != states.begin() + count;
    }

    Display* display_ = nullptr;
    Atom frame_extents_ = None;
    Atom wm_state_ = None;
    Atom net_wm_state_ = None;
    Atom hidden_ = None;

    WindowHandle watched_ = 0;
    bool known_ = false;
    bool iconic_ = false;
};

}  // namespace

WindowGeometry& window_geometry_for_this_thread() {
    thread_local X11WindowGeometry geometry;
    return geometry;
}

}  // namespace platform
