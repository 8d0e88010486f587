#pragma once
// How the transparent overlay window shows on a screen without a compositing manager. Internal to
// the shell; see overlay_paint.cpp for the why.

#include <memory>
#include <vector>

#include "shell/screen_below.hpp"
#include "shell/window.hpp"

typedef struct _GtkWidget GtkWidget;

namespace shell {

class OverlayPaint {
public:
    // `window`: a realised top-level window with an RGBA visual and one child, the page.
    OverlayPaint(GtkWidget* window, std::shared_ptr<ScreenBelow> below);
    ~OverlayPaint();
    OverlayPaint(const OverlayPaint&) = delete;
    OverlayPaint& operator=(const OverlayPaint&) = delete;

    // The window shows what the page draws and where the window takes the mouse (a window's input
    // is limited to what it shows). A new window takes it everywhere.
    //
    // Everywhere: the page takes the whole screen, and what it leaves transparent shows the screen
    // as it was just before.
    void show_everything();
    // Only in the zones (logical pixels): what the page draws and the zones show; the screen stays
    // live around them.
    void show_drawn(const std::vector<Rect>& zones);

    // Around mapping and unmapping the window.
    void before_show();
    void after_hide();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace shell
