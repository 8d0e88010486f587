#include "platform/threads.hpp"

#include <X11/Xlib.h>

#include "platform/linux/x_display.hpp"

namespace platform {

namespace {
int ignore_x_error(Display*, XErrorEvent* error) {
    if (error) x11::note_error(*error);
    return 0;
}
}  // namespace

void init_windowing_threads() {
    XInitThreads();
    keep_x_errors_harmless();
}

void keep_x_errors_harmless() { XSetErrorHandler(&ignore_x_error); }

}  // namespace platform
