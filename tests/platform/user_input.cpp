// Keys and buttons as the user's own keyboard and mouse give them, for the input tests: the events
// go into the display's own keyboard and pointer devices (not the synthetic XTest device that the
// program and xdotool type through), so the X server keeps their state apart from the program's
// synthetic input, as it does for a real keyboard.
//
// Arguments, or lines of them on standard input after "-" (each line answered with "ok"):
//   down:KEYSYM  up:KEYSYM     a key by its keysym name (Control_L, Shift_L, Alt_L, q, ...)
//   bdown:N      bup:N         a mouse button
//   move:X,Y                   the pointer, in root coordinates
//   wait:MS                    a pause

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

Display* display;
XDevice* keyboard;
XDevice* mouse;

bool is_synthetic(int id) {
    const Atom synthetic = XInternAtom(display, "XTEST Device", True);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = synthetic != None &&
                       XIGetProperty(display, id, synthetic, 0, 1, False, AnyPropertyType, &type, &format, &items,
                                     &after, &data) == Success &&
                       type != None;
    if (data) XFree(data);
    return found;
}

// The display's own keyboard and pointer: the first slave devices of the core ones that are not
// XTest's.
bool open_devices() {
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    int keyboard_id = -1, mouse_id = -1;
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& d = devices[i];
        if (is_synthetic(d.deviceid)) continue;
        if (d.use == XISlaveKeyboard && keyboard_id < 0) keyboard_id = d.deviceid;
        if (d.use == XISlavePointer && mouse_id < 0) mouse_id = d.deviceid;
    }
    XIFreeDeviceInfo(devices);
    if (keyboard_id < 0 || mouse_id < 0) return false;
    keyboard = XOpenDevice(display, static_cast<XID>(keyboard_id));
    mouse = XOpenDevice(display, static_cast<XID>(mouse_id));
    return keyboard && mouse;
}

bool step(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) return false;
    const std::string verb = text.substr(0, colon);
    const std::string value = text.substr(colon + 1);
    if (verb == "down" || verb == "up") {
        const KeySym sym = XStringToKeysym(value.c_str());
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
        if (code == 0) return false;
        XTestFakeDeviceKeyEvent(display, keyboard, code, verb == "down", nullptr, 0, CurrentTime);
    } else if (verb == "bdown" || verb == "bup") {
        XTestFakeDeviceButtonEvent(display, mouse, static_cast<unsigned>(std::atoi(value.c_str())), verb == "bdown",
                                   nullptr, 0, CurrentTime);
    } else if (verb == "move") {
        const auto comma = value.find(',');
        if (comma == std::string::npos) return false;
        XTestFakeMotionEvent(display, -1, std::atoi(value.c_str()), std::atoi(value.c_str() + comma + 1), CurrentTime);
    } else if (verb == "wait") {
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(value.c_str())));
        return true;
    } else {
        return false;
    }
    XSync(display, False);
    return true;
}

bool run(std::istream& steps) {
    std::string word;
    while (steps >> word) {
        if (!step(word)) {
            std::fprintf(stderr, "user_input: cannot do %s\n", word.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    display = XOpenDisplay(nullptr);
    if (!display || !open_devices()) {
        std::fprintf(stderr, "user_input: no display, or no keyboard and pointer of its own\n");
        return 2;
    }
    if (argc == 2 && std::strcmp(argv[1], "-") == 0) {
        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream steps(line);
            std::printf(run(steps) ? "ok\n" : "failed\n");
            std::fflush(stdout);
        }
        return 0;
    }
    std::string all;
    for (int i = 1; i < argc; ++i) all += std::string(argv[i]) + " ";
    std::istringstream steps(all);
    return run(steps) ? 0 : 1;
}
