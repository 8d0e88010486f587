#pragma once
// A shell window with its web view. Every method runs on the main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class Window {
public:
    virtual ~Window() = default;

    virtual const std::string& label() const = 0;
    // The X11 id of the top-level window; 0 before it is realised.
    virtual std::uint64_t native_handle() const = 0;

    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool is_visible() const = 0;
    virtual void unminimize() = 0;
    virtual void set_focus() = 0;
    virtual void set_always_on_top(bool on) = 0;
    virtual void set_title(const std::string& title) = 0;
    virtual void set_decorations(bool on) = 0;
    virtual void set_shadow(bool on) = 0;

    // Where the toolkit keeps the window, in physical pixels: set_position, then set_size. The
    // window is moved on the screen directly as well; these keep the toolkit's own idea of it in
    // agreement, so it never moves the window back. A window that cannot move ignores them.
    virtual void set_position(int /*x*/, int /*y*/) {}
    virtual void set_size(int /*width*/, int /*height*/) {}

    // Whole-number scale between logical and physical pixels.
    virtual double scale_factor() const = 0;
    // Position of the client area in physical pixels.
    virtual Rect inner_rect() const = 0;

    // Where the window takes pointer input, in logical pixels: everywhere (nullptr list is not
    // used), nowhere (empty list), or only inside the rectangles.
    virtual void set_input_everywhere() = 0;
    virtual void set_input_region(const std::vector<Rect>& rects) = 0;

    virtual void close() = 0;
};

}  // namespace shell
