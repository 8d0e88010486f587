#include "platform/linux/x_display.hpp"

#include <X11/Xatom.h>

#include <chrono>

namespace platform::x11 {

namespace {

constexpr auto kRetryPause = std::chrono::seconds(5);

struct ThreadDisplay {
    Display* display = nullptr;
    bool attempted = false;
    std::chrono::steady_clock::time_point last_attempt{};

    ~ThreadDisplay() {
        if (display) XCloseDisplay(display);
    }
};

}  // namespace

Display* this_thread_display() {
    thread_local ThreadDisplay connection;
    if (connection.display) return connection.display;
    const auto now = std::chrono::steady_clock::now();
    if (connection.attempted && now - connection.last_attempt < kRetryPause) return nullptr;
    connection.attempted = true;
    connection.last_attempt = now;
    connection.display = XOpenDisplay(nullptr);
    return connection.display;
}

int read_longs(Display* display, Window window, Atom property, Atom type, long* out, int capacity) {
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, capacity, False, type, &actual_type, &format,
                                          &count, &after, &data);
    int read = 0;
    if (status == Success && data && format == 32 && actual_type == type) {
        const auto* items = reinterpret_cast<const long*>(data);
        for (; read < capacity && static_cast<unsigned long>(read) < count; ++read) out[read] = items[read];
    }
    if (data) XFree(data);
    return read;
}

bool window_manager_running(Display* display) {
    const Atom check_atom = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    long check = 0;
    return read_longs(display, DefaultRootWindow(display), check_atom, XA_WINDOW, &check, 1) == 1 && check != 0;
}

void send_to_root(Display* display, Window window, Atom type, std::initializer_list<long> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    int i = 0;
    for (long item : data) {
        if (i == 5) break;
        event.xclient.data.l[i++] = item;
    }
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

Window parent_window(Display* display, Window window) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    ErrorTrap trap(display);
    const Status status = XQueryTree(display, window, &root, &parent, &children, &count);
    if (children) XFree(children);
    return status && !trap.failed() ? parent : None;
}

Window top_level_window(Display* display, Window root, Window window) {
    for (int depth = 0; depth < 64 && window != None && window != root; ++depth) {
        const Window parent = parent_window(display, window);
        if (parent == root) return window;
        window = parent;
    }
    return None;
}

namespace {

struct LastError {
    Display* display = nullptr;
    unsigned long serial = 0;
};

thread_local LastError last_error;

}  // namespace

void note_error(const XErrorEvent& error) { last_error = {error.display, error.serial}; }

ErrorTrap::ErrorTrap(Display* display) : display_(display), first_serial_(NextRequest(display)) {}

bool ErrorTrap::failed() {
    XSync(display_, False);
    return last_error.display == display_ && last_error.serial >= first_serial_;
}

}  // namespace platform::x11
