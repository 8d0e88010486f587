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
        if (window_manager_running(display, root) &&
            x11::read_longs(display, root, active_window_, XA_WINDOW, &active, 1) == 1 && active != 0 &&
            static_cast<Window>(active) != static_cast<Window>(window) &&
            viewable(display, static_cast<Window>(active))) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = static_cast<Window>(active);
            event.xclient.message_type = active_window_;
            event.xclient.format = 32;
            event.xclient.data.l[0] = 2;  // asked for by a pager-like tool, so it is honoured
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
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
            supporting_check_ = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        }
        return display;
    }

    bool window_manager_running(Display* display, Window root) {
        long check = 0;
        return x11::read_longs(display, root, supporting_check_, XA_WINDOW, &check, 1) == 1 && check != 0;
    }

    static bool viewable(Display* display, Window window) {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    }

    Display* display_ = nullptr;
    Atom active_window_ = None;
    Atom supporting_check_ = None;
};

}  // namespace

KeyboardFocus& keyboard_focus_for_this_thread() {
    thread_local X11KeyboardFocus focus;
    return focus;
}

}  // namespace platform
