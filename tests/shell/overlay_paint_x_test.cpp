// The overlay's own painting against a real X server without a compositing manager, on a display
// of the test's own (overlay_paint_x_test.py starts it): a transparent window as large as the
// screen whose page is drawn by the test, over a plain window of a known colour. What the user
// would see is read from the screen (the root window), never from the painter.

// GoogleTest before Xlib, whose None would otherwise replace a name of its own.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/screen_capture.hpp"
#include "shell/overlay_paint.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;

struct Colour {
    int red, green, blue;
    bool operator==(const Colour&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Colour& c) {
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

bool near(Colour got, Colour want, int tolerance = 3) {
    return std::abs(got.red - want.red) <= tolerance && std::abs(got.green - want.green) <= tolerance &&
           std::abs(got.blue - want.blue) <= tolerance;
}

constexpr Colour kBelow{40, 200, 120};
constexpr unsigned long kBelowPixel = 0x28c878;
constexpr Colour kCard{250, 240, 160};

// What the test's page draws: a card with rounded corners and a faint shadow, and, for the
// full-screen views, a half-transparent black backdrop over everything.
struct Page {
    double x = 300, y = 200, width = 240, height = 160, radius = 16;
    bool backdrop = false;
};

gboolean draw_page(GtkWidget*, cairo_t* cr, gpointer data) {
    const Page& page = *static_cast<Page*>(data);
    // Over what lies below it, as a web view draws.
    if (page.backdrop) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
        cairo_paint(cr);
    }
    cairo_rectangle(cr, page.x - 12, page.y - 12, page.width + 24, page.height + 24);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.2);
    cairo_fill(cr);
    const double x = page.x, y = page.y, w = page.width, h = page.height, r = page.radius;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, kCard.red / 255.0, kCard.green / 255.0, kCard.blue / 255.0);
    cairo_fill(cr);
    return TRUE;
}

// The test's own connection: the window below and what the screen shows.
struct Desk {
    Display* display = XOpenDisplay(nullptr);
    Window below = 0;

    Desk() {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = kBelowPixel;
        below = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1920, 1080, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapWindow(display, below);
        XSync(display, False);
    }
    ~Desk() {
        XDestroyWindow(display, below);
        XCloseDisplay(display);
    }

    Colour at(int x, int y) {
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return {-1, -1, -1};
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
                static_cast<int>(pixel & 0xff)};
    }

    void recolour(unsigned long rgb) {
        XSetWindowBackground(display, below, rgb);
        XClearWindow(display, below);
        XSync(display, False);
    }
};

class OverlayPaintX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gdk_display_get_default()) GTEST_SKIP() << "no X display";
        if (gdk_screen_is_composited(gdk_screen_get_default())) GTEST_SKIP() << "a compositing manager runs";
        desk = std::make_unique<Desk>();
        window = gtk_window_new(GTK_WINDOW_POPUP);
        gtk_widget_set_visual(window, gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)));
        gtk_widget_set_app_paintable(window, TRUE);
        gtk_window_move(GTK_WINDOW(window), 0, 0);
        gtk_window_set_default_size(GTK_WINDOW(window), 1920, 1080);
        area = gtk_drawing_area_new();
        g_signal_connect(area, "draw", G_CALLBACK(&draw_page), &page);
        gtk_container_add(GTK_CONTAINER(window), area);
        gtk_widget_show(area);
        gtk_widget_realize(window);
        below = std::make_shared<shell::ScreenBelow>();
        paint = std::make_unique<shell::OverlayPaint>(window, below);
        // As the program's setup leaves it before the reveal: no zones.
        paint->show_drawn({});
        paint->before_show();
        gtk_widget_show(window);
    }
    void TearDown() override {
        paint.reset();
        if (window) gtk_widget_destroy(window);
        spin(50ms);
        desk.reset();
    }

    // Runs the main loop until `done` holds or the patience is over.
    bool until(const std::function<bool()>& done, std::chrono::milliseconds patience = 10s) {
        const auto give_up = std::chrono::steady_clock::now() + patience;
        for (;;) {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            XSync(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), False);
            if (done()) return true;
            if (std::chrono::steady_clock::now() > give_up) return false;
            g_usleep(10 * 1000);
        }
    }
    void spin(std::chrono::milliseconds time) {
        until([] { return false; }, time);
    }
    void redraw() { gtk_widget_queue_draw(area); }

    bool in_shape(int x, int y) {
        GdkWindow* gdk = gtk_widget_get_window(window);
        int count = 0, ordering = 0;
        XRectangle* rects =
            XShapeGetRectangles(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), ShapeBounding, &count, &ordering);
        bool inside = false;
        for (int i = 0; i < count; ++i)
            inside = inside || (x >= rects[i].x && x < rects[i].x + rects[i].width && y >= rects[i].y &&
                                y < rects[i].y + rects[i].height);
        if (rects) XFree(rects);
        return inside;
    }

    std::unique_ptr<Desk> desk;
    GtkWidget* window = nullptr;
    GtkWidget* area = nullptr;
    Page page;
    std::shared_ptr<shell::ScreenBelow> below;
    std::unique_ptr<shell::OverlayPaint> paint;
};

TEST_F(OverlayPaintX, OnlyWhatThePageDrawsShowsAndTheShapeFollowsIt) {
    ASSERT_TRUE(until([&] { return near(desk->at(420, 280), kCard); })) << desk->at(420, 280);
    EXPECT_TRUE(in_shape(420, 280));
    // The card's rounded corner, its faint shadow and the bare page show the window below.
    EXPECT_FALSE(in_shape(300, 200));
    EXPECT_FALSE(in_shape(292, 280));
    for (auto [x, y] : {std::pair{300, 200}, {292, 280}, {1000, 800}, {5, 5}})
        EXPECT_TRUE(near(desk->at(x, y), kBelow)) << x << "," << y << ": " << desk->at(x, y);

    page.x = 900;
    redraw();
    ASSERT_TRUE(until([&] { return near(desk->at(1020, 280), kCard); })) << desk->at(1020, 280);
    EXPECT_TRUE(until([&] { return near(desk->at(420, 280), kBelow); })) << "the old place shows the window below";
    EXPECT_FALSE(in_shape(420, 280));

    // A zone where the page draws nothing takes the mouse, so it is part of the window, and shows
    // what lies below it rather than black.
    paint->show_drawn({{700, 600, 100, 80}});
    EXPECT_TRUE(until([&] { return in_shape(750, 640); }));
    EXPECT_TRUE(near(desk->at(750, 640), kBelow)) << desk->at(750, 640);
    EXPECT_TRUE(near(desk->at(701, 601), kBelow)) << desk->at(701, 601);
    paint->show_drawn({});
    EXPECT_TRUE(until([&] { return !in_shape(750, 640); }));
}

TEST_F(OverlayPaintX, AFullScreenViewDimsTheScreenBelowAndGivesItBackLive) {
    ASSERT_TRUE(until([&] { return near(desk->at(420, 280), kCard); }));
    page.backdrop = true;
    redraw();
    paint->show_everything();
    const Colour dimmed{kBelow.red / 2, kBelow.green / 2, kBelow.blue / 2};
    EXPECT_TRUE(until([&] { return near(desk->at(1000, 800), dimmed, 4); })) << desk->at(1000, 800);
    EXPECT_TRUE(near(desk->at(5, 5), dimmed, 4)) << desk->at(5, 5);
    EXPECT_TRUE(near(desk->at(420, 280), kCard)) << desk->at(420, 280);
    EXPECT_TRUE(in_shape(5, 5));

    page.backdrop = false;
    redraw();
    paint->show_drawn({});
    EXPECT_TRUE(until([&] { return near(desk->at(1000, 800), kBelow); })) << desk->at(1000, 800);
    // Live again: a change below shows at once.
    desk->recolour(0x2060e0);
    EXPECT_TRUE(until([&] { return near(desk->at(1000, 800), {32, 96, 224}); })) << desk->at(1000, 800);
}

TEST_F(OverlayPaintX, PicturesOfTheScreenGetBackWhatTheOverlayCovers) {
    ASSERT_TRUE(until([&] { return near(desk->at(420, 280), kCard); }));
    // The window below changes colour while the card covers part of it.
    desk->recolour(0x2060e0);
    ASSERT_TRUE(until([&] { return near(desk->at(1000, 800), {32, 96, 224}); }));

    const platform::WindowRect at{250, 150, 800, 700};
    platform::Grab grab = platform::screen_capture_for_this_thread().grab_screen(at);
    ASSERT_TRUE(grab.ok()) << grab.error;
    const auto pixel = [&](int x, int y) {
        const unsigned char* bgrx = grab.picture.row(y - at.y) + static_cast<std::size_t>(x - at.x) * 4;
        return Colour{bgrx[2], bgrx[1], bgrx[0]};
    };
    EXPECT_TRUE(near(pixel(420, 280), kCard)) << "the screen itself shows the card";
    below->fill_in(grab.picture, at);
    EXPECT_TRUE(near(pixel(420, 280), kBelow)) << "what lay below when the card covered it: " << pixel(420, 280);
    EXPECT_TRUE(near(pixel(1000, 800), {32, 96, 224})) << "the rest as the screen shows it: " << pixel(1000, 800);
}

// The screen below is read on a connection other than the window's: it must see everything the
// window sent before, here an unmapping that GTK has not even sent yet when the window is shown
// again at once.
TEST_F(OverlayPaintX, TheScreenBelowIsReadAfterWhatTheWindowSentBefore) {
    ASSERT_TRUE(until([&] { return near(desk->at(420, 280), kCard); }));
    gtk_widget_hide(window);
    paint->after_hide();
    paint->before_show();
    gtk_widget_show(window);
    ASSERT_TRUE(until([&] { return near(desk->at(420, 280), kCard); })) << desk->at(420, 280);

    const platform::WindowRect at{400, 260, 40, 40};
    platform::Grab grab = platform::screen_capture_for_this_thread().grab_screen(at);
    ASSERT_TRUE(grab.ok()) << grab.error;
    below->fill_in(grab.picture, at);
    const unsigned char* bgrx = grab.picture.row(20) + 20 * 4;
    const Colour kept{bgrx[2], bgrx[1], bgrx[0]};
    EXPECT_TRUE(near(kept, kBelow)) << "what lies below the card, not the card itself: " << kept;
}

// And the other way: once the window is hidden, a picture of the screen taken on another connection
// no longer holds it, though GTK had not sent the unmapping when it said it was hidden.
TEST_F(OverlayPaintX, APictureTakenOnceTheWindowIsHiddenHoldsWhatLiesBelow) {
    ASSERT_TRUE(until([&] { return near(desk->at(420, 280), kCard); }));
    gtk_widget_hide(window);
    paint->after_hide();

    const platform::WindowRect at{400, 260, 40, 40};
    platform::Grab grab = platform::screen_capture_for_this_thread().grab_screen(at);
    ASSERT_TRUE(grab.ok()) << grab.error;
    below->fill_in(grab.picture, at);
    const unsigned char* bgrx = grab.picture.row(20) + 20 * 4;
    const Colour seen{bgrx[2], bgrx[1], bgrx[0]};
    EXPECT_TRUE(near(seen, kBelow)) << "the window below, not the hidden card: " << seen;
}

TEST_F(OverlayPaintX, ACompositingManagerThatStartsAndStopsIsFollowed) {
    ASSERT_TRUE(until([&] { return near(desk->at(420, 280), kCard); }));
    char name[] = "xcompmgr";
    char* argv[] = {name, nullptr};
    pid_t manager = 0;
    ASSERT_EQ(posix_spawnp(&manager, "xcompmgr", nullptr, nullptr, argv, environ), 0);
    // Blended by the manager: the window is whole again, its faint shadow shows over the window
    // below, and the card still shows.
    EXPECT_TRUE(until([&] { return in_shape(5, 5); })) << "the bounding shape is taken away";
    EXPECT_TRUE(until([&] { return near(desk->at(292, 280), {32, 160, 96}, 6); })) << desk->at(292, 280);
    EXPECT_TRUE(near(desk->at(420, 280), kCard)) << desk->at(420, 280);

    kill(manager, SIGTERM);
    waitpid(manager, nullptr, 0);
    EXPECT_TRUE(until([&] { return !in_shape(5, 5) && in_shape(420, 280); })) << "the shape follows the page again";
    EXPECT_TRUE(until([&] { return near(desk->at(292, 280), kBelow) && near(desk->at(420, 280), kCard); }))
        << desk->at(292, 280) << " " << desk->at(420, 280);
}

}  // namespace

int main(int argc, char** argv) {
    XInitThreads();
    gdk_set_allowed_backends("x11");
    gtk_init_check(&argc, &argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
