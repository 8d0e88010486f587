#pragma once
// This thread's own connection to the X server, shared by the facilities that use Xlib on it.
// Internal to the Linux layer.

#include <X11/Xlib.h>

#include <initializer_list>

namespace platform::x11 {

// Opened on first use and kept for the thread's life; null while no display can be opened (the
// next attempt comes a few seconds later, so a thread polling without a display stays cheap).
Display* this_thread_display();

// A property of 32-bit items (CARDINAL, WINDOW, ATOM); Xlib hands them over as longs.
// Returns how many items were read into `out` (at most `capacity`).
int read_longs(Display* display, Window window, Atom property, Atom type, long* out, int capacity);

// Whether an EWMH window manager runs: its check window is named on the root.
bool window_manager_running(Display* display);

// An EWMH request about `window` (activate, close, ...): a client message to the root window, where
// the window manager takes it. Up to five 32-bit items.
void send_to_root(Display* display, Window window, Atom type, std::initializer_list<long> data);

// The window's parent; None for the root or a window that has gone.
Window parent_window(Display* display, Window window);

// The child of the root that holds `window` (itself when it is one); None for the root itself or
// a window that has gone.
Window top_level_window(Display* display, Window root, Window window);

// The process's X error handler only notes each error for the thread that met it; this tells
// whether a request failed. Set it before the requests, then ask failed(), which waits until the
// server has handled them.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    bool failed();

private:
    Display* display_;
    unsigned long first_serial_;
};

// Called by the process's error handler on the thread whose request failed.
void note_error(const XErrorEvent& error);

}  // namespace platform::x11
