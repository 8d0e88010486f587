// Holds a key combination on the root window, as another application would, until its standard
// input closes. Usage: key_grabber <modifiers: ctrl,alt,shift,super joined by "+"> <key symbol>.
// Prints "ready" once the grab is in place, or "refused" when it could not be made.

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    unsigned mask = 0;
    const std::string mods = argv[1];
    if (mods.find("ctrl") != std::string::npos) mask |= ControlMask;
    if (mods.find("alt") != std::string::npos) mask |= Mod1Mask;
    if (mods.find("shift") != std::string::npos) mask |= ShiftMask;
    if (mods.find("super") != std::string::npos) mask |= Mod4Mask;
    const KeyCode keycode = XKeysymToKeycode(display, XStringToKeysym(argv[2]));
    xcb_connection_t* connection = XGetXCBConnection(display);
    auto cookie = xcb_grab_key_checked(connection, 1, DefaultRootWindow(display), mask, keycode, XCB_GRAB_MODE_ASYNC,
                                       XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    std::puts(error || keycode == 0 ? "refused" : "ready");
    std::fflush(stdout);
    std::free(error);
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    XCloseDisplay(display);
    return 0;
}
