#pragma once
// Pictures of the screen and of single windows. An implementation belongs to the thread that made
// it (one display connection per thread); a stale or foreign handle gives an error, never a crash.

#include <string>

#include "common/picture.hpp"
#include "platform/window_system.hpp"

namespace platform {

// A picture, or why none could be taken.
struct Grab {
    common::Picture picture;
    std::string error;  // empty when the picture was taken
    bool ok() const { return error.empty(); }
};

class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;

    // The pixels under a rectangle of the screen (physical pixels, one picture pixel each); what
    // lies outside the screen is black.
    virtual Grab grab_screen(const WindowRect& rect) = 0;

    // The pixels under `rect` as they would be without the top-level window `left_out` (a window of
    // ours over the others): put together from the pictures that the compositing manager keeps of
    // every other window, in their stacking order, over the desktop's background. An error
    // without a compositing manager.
    virtual Grab grab_screen_without(const WindowRect& rect, WindowHandle left_out) = 0;

    // Whether the handle names a window at all (not a pixmap, not a window that has gone).
    virtual bool is_window(WindowHandle window) = 0;

    // Whether a compositing manager runs: then every top-level window keeps its whole picture
    // off screen, covered parts included.
    virtual bool compositing() = 0;

    // The window's own pixels under `rect` (its frame rectangle, physical pixels) from the picture
    // that the compositing manager keeps of its top-level window; parts outside that window are
    // black. An error without a compositing manager, or for a window that is not shown.
    virtual Grab grab_window(WindowHandle window, const WindowRect& rect) = 0;
};

// For a program that sees no display.
class NoScreenCapture final : public ScreenCapture {
public:
    Grab grab_screen(const WindowRect&) override { return {{}, "no display"}; }
    Grab grab_screen_without(const WindowRect&, WindowHandle) override { return {{}, "no display"}; }
    bool is_window(WindowHandle) override { return false; }
    bool compositing() override { return false; }
    Grab grab_window(WindowHandle, const WindowRect&) override { return {{}, "no display"}; }
};

ScreenCapture& screen_capture_for_this_thread();

}  // namespace platform
