#pragma once
// This thread's own connection to the X server, shared by the facilities that use Xlib on it.
// Internal to the Linux layer.

#include <X11/Xlib.h>

namespace platform::x11 {

// Opened on first use and kept for the thread's life; null while no display can be opened (the
// next attempt comes a few seconds later, so a thread polling without a display stays cheap).
Display* this_thread_display();

// A property of 32-bit items (CARDINAL, WINDOW, ATOM); Xlib hands them over as longs.
// Returns how many items were read into `out` (at most `capacity`).
int read_longs(Display* display, Window window, Atom property, Atom type, long* out, int capacity);

}  // namespace platform::x11
