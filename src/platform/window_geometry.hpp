#pragma once
// Where a top-level window lies on the screen, moving it, and whether it is minimized. Any thread
// may use these on windows of any program (the overlay's own included), through its own display
// connection; a stale handle only gives absent answers.

#include <optional>

#include "platform/window_system.hpp"

namespace platform {

class WindowGeometry {
public:
    virtual ~WindowGeometry() = default;

    // The window's rectangle in physical screen pixels with the window manager's frame, when it
    // has one; nothing when the window cannot be read.
    virtual std::optional<WindowRect> outer_rect(WindowHandle window) = 0;

    // Moves and resizes the window itself (no frame) in physical pixels. False when the request
    // could not even be sent; whether it took effect shows in outer_rect.
    virtual bool move_resize(WindowHandle window, const WindowRect& rect) = 0;

    // Minimized (iconic), as the window manager marks it. Cheap enough to ask many times a
    // second: the answer is kept until the server reports a change of the window's state.
    virtual bool is_iconic(WindowHandle window) = 0;
};

class NoWindowGeometry final : public WindowGeometry {
public:
    std::optional<WindowRect> outer_rect(WindowHandle) override { return std::nullopt; }
    bool move_resize(WindowHandle, const WindowRect&) override { return false; }
    bool is_iconic(WindowHandle) override { return false; }
};

WindowGeometry& window_geometry_for_this_thread();

}  // namespace platform
