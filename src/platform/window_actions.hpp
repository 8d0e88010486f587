#pragma once
// Asking the desktop to bring another program's window to the front, or to close it.

#include "platform/window_system.hpp"

namespace platform {

class WindowActions {
public:
    virtual ~WindowActions() = default;

    // Makes the window the active one; a minimized window is shown again first, and nothing else
    // of its size or place changes. A stale handle does nothing.
    virtual void activate(WindowHandle window, bool minimized) = 0;

    // Asks the window to close; its program decides whether and how. A stale handle does nothing.
    virtual void close(WindowHandle window) = 0;
};

class NoWindowActions final : public WindowActions {
public:
    void activate(WindowHandle, bool) override {}
    void close(WindowHandle) override {}
};

// This thread's actions over its own display connection.
WindowActions& window_actions_for_this_thread();

}  // namespace platform
