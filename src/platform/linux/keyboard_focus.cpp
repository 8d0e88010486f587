// Handing the keyboard back from the override-redirect overlay. No window manager gave that
// window the keyboard (it asked the server directly), so none will take it away again when the
// overlay is done with it.

#include "platform/keyboard_focus.hpp"

#include <X11/Xatom.h>

#include "platform/linux/x_display.hpp"

namespace platform {

namespace {

class X11KeyboardFocus final : public KeyboardFocus {
public:
    void give_back(WindowHandle window) override {
        Display* display = connect();
        if (!display || window == 0) return;
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        if (focus != static_cast<Window>(window)) return;  // the user has moved on already

        const Window root = DefaultRootWindow(display);
        // The window manager never counted the overlay as active, so its active window is still the
        // one the user worked in before.
        long active = 0;
        if (x11::window_manager_running(display) &&
            x11::read_longs(display, root, active_window_, XA_WINDOW, &active, 1) == 1 && active != 0 &&
            static_cast<Window>(active) != static_cast<Window>(window) &&
            viewable(display, static_cast<Window>(active))) {
            // Asked for by a pager-like tool (source 2), so it is honoured.
            x11::send_to_root(display, static_cast<Window>(active), active_window_, {2, CurrentTime});
            XSetInputFocus(display, static_cast<Window>(active), RevertToPointerRoot, CurrentTime);
        } else {
            // Without a window manager the keyboard follows the pointer, as the server starts out.
            XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
        }
        XFlush(display);
    }

private:
    Display* connect() {
        Display* display = x11::this_thread_display();
        if (display && display != display_) {
            display_ = display;
            active_window_ = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        }
        return display;
    }

    static bool viewable(Display* display, Window window) {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    }

    Display* display_ = nullptr;
    Atom active_window_ = None;
};

}  // namespace

KeyboardFocus& keyboard_focus_for_this_thread() {
    thread_local X11KeyboardFocus focus;
    return focus;
}

}  // namespace platform
