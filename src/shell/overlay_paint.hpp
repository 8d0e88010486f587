#pragma once
// How the transparent overlay window shows on a screen without a compositing manager. Internal to
// the shell; see overlay_paint.cpp for the why.

#include <memory>

#include "shell/screen_below.hpp"

typedef struct _GtkWidget GtkWidget;

namespace shell {

class OverlayPaint {
public:
    // `window`: a realised top-level window with an RGBA visual and one child, the page.
    OverlayPaint(GtkWidget* window, std::shared_ptr<ScreenBelow> below);
    ~OverlayPaint();
    OverlayPaint(const OverlayPaint&) = delete;
    OverlayPaint& operator=(const OverlayPaint&) = delete;

    // The page takes the whole screen: what it leaves transparent shows the screen as it was
    // just before.
    void show_everything();
    // Only what the page draws shows; the screen stays live around it.
    void show_drawn();

    // Around mapping and unmapping the window.
    void before_show();
    void after_hide();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace shell
