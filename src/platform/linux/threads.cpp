#include "platform/threads.hpp"

#include <X11/Xlib.h>

namespace platform {

namespace {
int ignore_x_error(Display*, XErrorEvent*) { return 0; }
}  // namespace

void init_windowing_threads() {
    XInitThreads();
    keep_x_errors_harmless();
}

void keep_x_errors_harmless() { XSetErrorHandler(&ignore_x_error); }

}  // namespace platform
