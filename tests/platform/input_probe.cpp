// Runs one of the program's input facilities on the display of the environment, for the X11
// input tests:
//   input_probe type TEXT    types TEXT at the focused window, then prints "keymap same" or
//                            "keymap changed" (whether the keyboard mapping is as it was)
//   input_probe held VK...   prints 1 or 0 for each virtual-key code (decimal), on one line
//   input_probe wait         prints "input" once a key or button changed
//   input_probe copy         sends the capture combination's Ctrl+C to the focused window
//   input_probe other        prints 1 when a key other than a modifier is held, else 0
//   input_probe primary W P  prints 1 when the program of window W (process P) owns the primary
//                            selection, else 0

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/capture_combination.hpp"
#include "lib/typing.hpp"
#include "platform/keys.hpp"
#include "platform/threads.hpp"

namespace {

std::vector<KeySym> keyboard_mapping() {
    Display* display = XOpenDisplay(nullptr);
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(display, &min, &max);
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min), max - min + 1, &per);
    std::vector<KeySym> result(map, map + (max - min + 1) * per);
    XFree(map);
    XCloseDisplay(display);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    platform::init_windowing_threads();
    if (argc < 2) return 2;
    const std::string command = argv[1];
    if (command == "type" && argc == 3) {
        const auto before = keyboard_mapping();
        platform::synthetic_keys_for_this_thread().send(pivra::typing_events(argv[2]));
        std::printf("keymap %s\n", keyboard_mapping() == before ? "same" : "changed");
        return 0;
    }
    if (command == "held") {
        std::vector<platform::VirtualKey> keys;
        for (int i = 2; i < argc; ++i) keys.push_back(static_cast<platform::VirtualKey>(std::atoi(argv[i])));
        for (bool down : platform::keyboard_for_this_thread().held(keys)) std::printf("%d", down ? 1 : 0);
        std::printf("\n");
        return 0;
    }
    if (command == "copy") {
        platform::synthetic_keys_for_this_thread().send(pivra::copy_keys());
        return 0;
    }
    if (command == "other") {
        std::printf("%d\n", platform::keyboard_for_this_thread().other_keys_held() ? 1 : 0);
        return 0;
    }
    if (command == "primary" && argc == 4) {
        const bool owns = platform::clipboard_changes_for_this_thread().owns_primary_selection(
            std::strtoull(argv[2], nullptr, 0), static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)));
        std::printf("%d\n", owns ? 1 : 0);
        return 0;
    }
    if (command == "wait") {
        platform::keyboard_for_this_thread().held(std::vector<platform::VirtualKey>{0x11});
        std::printf("waiting\n");
        std::fflush(stdout);
        if (platform::keyboard_for_this_thread().wait_for_input()) std::printf("input\n");
        return 0;
    }
    return 2;
}
