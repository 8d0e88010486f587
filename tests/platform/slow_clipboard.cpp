// A clipboard owner that answers every request late, as a busy program does: it owns the clipboard
// with a text and answers each request for it after a delay, one at a time. Whoever copies over it
// first waits for it to save what it holds.
//
// Arguments: the delay in ms, and the text. A line "claim" on standard input makes it the owner
// again and prints "claimed"; it ends when its input closes.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const auto delay = std::chrono::milliseconds(std::atoi(argv[1]));
    const std::string text = argv[2];
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);

    pollfd watched[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    std::string line;
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != SelectionRequest) continue;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            std::this_thread::sleep_for(delay);
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            reply.xselection.property = request.property == None ? request.target : request.property;
            if (request.target == targets) {
                const Atom offered[] = {targets, utf8, XA_STRING};
                XChangeProperty(display, request.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), 3);
            } else if (request.target == utf8 || request.target == XA_STRING) {
                XChangeProperty(display, request.requestor, reply.xselection.property, request.target, 8,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
            } else {
                reply.xselection.property = None;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        }
        if (poll(watched, 2, -1) < 0) return 1;
        if (watched[1].revents & (POLLIN | POLLHUP)) {
            if (!std::getline(std::cin, line)) return 0;
            if (line == "claim") {
                XSetSelectionOwner(display, clipboard, window, CurrentTime);
                XSync(display, False);
                std::printf("claimed\n");
                std::fflush(stdout);
            }
        }
    }
}
