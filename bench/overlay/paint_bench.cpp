// The overlay's own painting on a display without a compositing manager (scripts/bench.sh starts
// one with a window manager only): a 1920 x 1080 transparent window whose page is a card dragged
// across it and a round button, as floating notes and the guide orb are.
//   - a frame painted by GTK alone (what the same frame costs anyway, black around the card);
//   - a frame with the shape following the page: the card moves, so the shape changes and the
//     strip it newly covers is read from the screen first;
//   - a frame where only the card's inside changes (the shape stays);
//   - the switch to the full-screen way: the screen below read and put on the server, then the
//     first frame over it; and a later frame of that way.
// Each figure is the median over its frames of the work from asking for the frame to the server
// having done it (XSync), with the load average beside it. No budget: the figures go into the
// notes of the change that made them.

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "shell/overlay_paint.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Page {
    double card_x = 100;
    int shade = 0;  // the card's inside
};

gboolean draw_page(GtkWidget*, cairo_t* cr, gpointer data) {
    const Page& page = *static_cast<Page*>(data);
    // Over what lies below it, as a web view draws.
    // A card with rounded corners and a soft edge.
    const double x = page.card_x, y = 300, w = 320, h = 220, r = 12;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.99, 0.95, 0.6 + page.shade * 0.01, 1);
    cairo_fill(cr);
    // A round button in a corner.
    cairo_arc(cr, 1868, 1028, 28, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0.4, 0.3, 0.9, 1);
    cairo_fill(cr);
    return TRUE;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double load_average() {
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    return load;
}

struct Overlay {
    GtkWidget* window = nullptr;
    GtkWidget* area = nullptr;
    Page page;
    std::unique_ptr<shell::OverlayPaint> paint;

    explicit Overlay(bool ours) {
        window = gtk_window_new(GTK_WINDOW_POPUP);
        GdkScreen* screen = gtk_widget_get_screen(window);
        gtk_widget_set_visual(window, gdk_screen_get_rgba_visual(screen));
        gtk_widget_set_app_paintable(window, TRUE);
        gtk_window_move(GTK_WINDOW(window), 0, 0);
        gtk_window_set_default_size(GTK_WINDOW(window), 1920, 1080);
        area = gtk_drawing_area_new();
        g_signal_connect(area, "draw", G_CALLBACK(&draw_page), &page);
        gtk_container_add(GTK_CONTAINER(window), area);
        gtk_widget_show(area);
        gtk_widget_realize(window);
        if (ours) {
            paint = std::make_unique<shell::OverlayPaint>(window, std::make_shared<shell::ScreenBelow>());
            paint->show_drawn({});
            paint->before_show();
        }
        gtk_widget_show(window);
        settle();
    }
    ~Overlay() {
        paint.reset();
        gtk_widget_destroy(window);
        settle();
    }

    Display* display() const { return GDK_WINDOW_XDISPLAY(gtk_widget_get_window(window)); }

    // Runs the loop until nothing is left to do, the server included.
    void settle() {
        for (int round = 0; round < 3; ++round) {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            XSync(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), False);
        }
    }

    // One frame: the page changed, the window drawn, the server done with it. In ms.
    double frame(const std::function<void()>& change) {
        const auto start = Clock::now();
        change();
        gtk_widget_queue_draw(area);
        gdk_window_process_updates(gtk_widget_get_window(window), TRUE);
        XSync(display(), False);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
};

void report(const char* what, const std::vector<double>& times) {
    std::printf("%-62s %7.2f ms  (load %.1f)\n", what, median(times), load_average());
}

}  // namespace

int main(int argc, char** argv) {
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "paint bench: no display\n");
        return 1;
    }
    if (gdk_screen_is_composited(gdk_screen_get_default())) {
        std::fprintf(stderr, "paint bench: a compositing manager runs; this measures the display without one\n");
        return 1;
    }
    constexpr int kFrames = 120;
    std::printf("The overlay's painting without a compositing manager, 1920 x 1080, median of %d frames\n", kFrames);
    {
        Overlay plain(false);
        std::vector<double> times;
        for (int i = 0; i < kFrames; ++i) times.push_back(plain.frame([&] { plain.page.card_x += 8; }));
        report("frame painted by GTK alone (black around the page)", times);
    }
    {
        Overlay ours(true);
        // The shape starts empty for the settle time of a fresh window; then the page shows.
        g_usleep(400 * 1000);
        ours.settle();
        std::vector<double> moving, still, enter, whole;
        for (int i = 0; i < kFrames; ++i) moving.push_back(ours.frame([&] { ours.page.card_x += 8; }));
        report("frame, shape following a moving card (strip read below)", moving);
        for (int i = 0; i < kFrames; ++i) still.push_back(ours.frame([&] { ours.page.shade = i % 20; }));
        report("frame, the card's inside changing (shape unchanged)", still);
        for (int i = 0; i < 20; ++i) {
            enter.push_back(ours.frame([&] { ours.paint->show_everything(); }));
            for (int j = 0; j < 3; ++j) whole.push_back(ours.frame([&] { ours.page.shade = j; }));
            ours.frame([&] { ours.paint->show_drawn({}); });
            ours.settle();
        }
        report("switch to the full-screen way: screen below read, first frame", enter);
        report("frame of the full-screen way", whole);
    }
    return 0;
}
