// Activating and closing other programs' windows the EWMH way: a client message to the root window
// that the window manager carries out, marked as coming from a pager-like tool (source 2) so that
// focus-stealing prevention lets it through. Without a window manager the window is raised and
// given the keyboard directly, and asked to close through its own WM_DELETE_WINDOW protocol.
//
// No Alt tap follows the switch: X has no foreground lock to get round, and a lone Alt would open
// the menu bar of many programs. The process is never killed (XKillClient): a program that refuses
// to close keeps its window.

#include "platform/window_actions.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/linux/x_display.hpp"

namespace platform {

namespace {

constexpr long kSourcePager = 2;

class X11WindowActions final : public WindowActions {
public:
    void activate(WindowHandle handle, bool minimized) override {
        Display* display = connect();
        if (!display || handle == 0) return;
        const Window window = static_cast<Window>(handle);
        // Mapping an iconic window is how a client asks for it back (ICCCM).
        if (minimized) XMapWindow(display, window);
        if (x11::window_manager_running(display)) {
            x11::send_to_root(display, window, active_window_, {kSourcePager, CurrentTime, 0});
        } else {
            XRaiseWindow(display, window);
            XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        }
        XSync(display, False);
    }

    void close(WindowHandle handle) override {
        Display* display = connect();
        if (!display || handle == 0) return;
        const Window window = static_cast<Window>(handle);
        if (x11::window_manager_running(display)) {
            x11::send_to_root(display, window, close_window_, {CurrentTime, kSourcePager, 0});
        } else {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = protocols_;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(delete_window_);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, window, False, NoEventMask, &event);
        }
        XSync(display, False);
    }

private:
    Display* connect() {
        Display* display = x11::this_thread_display();
        if (display && display != display_) {
            display_ = display;
            active_window_ = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
            close_window_ = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
            protocols_ = XInternAtom(display, "WM_PROTOCOLS", False);
            delete_window_ = XInternAtom(display, "WM_DELETE_WINDOW", False);
        }
        return display;
    }

    Display* display_ = nullptr;
    Atom active_window_ = None;
    Atom close_window_ = None;
    Atom protocols_ = None;
    Atom delete_window_ = None;
};

}  // namespace

WindowActions& window_actions_for_this_thread() {
    thread_local X11WindowActions actions;
    return actions;
}

}  // namespace platform
