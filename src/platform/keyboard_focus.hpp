#pragma once
// Keyboard focus for a window that no window manager looks after (the overlay). The shell's window
// takes the keyboard by asking the server for it; this hands it back when the overlay is done.

#include "platform/window_system.hpp"

namespace platform {

class KeyboardFocus {
public:
    virtual ~KeyboardFocus() = default;

    // Hands the keyboard back while `window` still has it: to the window that the window
    // manager counts as active, or, without one, to whatever lies under the pointer. Does nothing
    // when the keyboard has already gone elsewhere (the user clicked another window).
    virtual void give_back(WindowHandle window) = 0;
};

KeyboardFocus& keyboard_focus_for_this_thread();

}  // namespace platform
