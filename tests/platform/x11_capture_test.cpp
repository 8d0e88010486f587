// Screen, window and area pictures and live thumbnails against a real X server, on a display of the
// test's own (capture_x_test.py starts it: two monitors side by side, openbox, and xcompmgr for
// the compositor cases).

// GoogleTest before Xlib, whose None would otherwise replace a name of its own.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "common/picture_decode.hpp"
#include "lib/capture.hpp"
#include "platform/area_selection.hpp"
#include "platform/monitors.hpp"
#include "platform/pointer.hpp"
#include "platform/screen_capture.hpp"
#include "platform/threads.hpp"
#include "platform/thumbnails.hpp"
#include "platform/window_geometry.hpp"
#include "platform/x_test_desktop.hpp"
#include "windows_taskbar/thumbnails.hpp"
#include "windows_taskbar/window_image_cache.hpp"

namespace {

using namespace std::chrono_literals;
using picture_decode::Rgba;
using platform::WindowRect;

struct Colour {
    int red, green, blue;
};

// Within what JPEG leaves of a flat colour.
::testing::AssertionResult looks_like(const unsigned char* rgba, Colour want) {
    if (std::abs(rgba[0] - want.red) <= 12 && std::abs(rgba[1] - want.green) <= 12 &&
        std::abs(rgba[2] - want.blue) <= 12)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << int(rgba[0]) << ", " << int(rgba[1]) << ", " << int(rgba[2])
                                         << ")";
}

// Waits as long as a loaded machine may need: the wait ends as soon as the condition holds.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds patience = 60s) {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The test's own connection, for what another program or the user would do.
struct Control {
    Display* display = XOpenDisplay(nullptr);
    ~Control() { XCloseDisplay(display); }
    void warp(int x, int y) {
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
        XSync(display, False);
    }
    void recolour(Window window, unsigned long rgb) {
        XSetWindowBackground(display, window, rgb);
        XClearWindow(display, window);
        XSync(display, False);
    }
};

// A window of the test's own over the others, unmanaged (as the program's overlay is): with an
// alpha channel and a premultiplied fill, or plain and cut to a shape. Gone with the object.
struct Overlayer {
    Display* display;
    Window window = 0;
    Colormap colormap = 0;

    Overlayer(Display* display_, WindowRect at, unsigned long argb, bool alpha, std::vector<XRectangle> shape = {})
        : display(display_) {
        const Window root = DefaultRootWindow(display);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = argb;
        attributes.border_pixel = 0;
        unsigned long mask = CWOverrideRedirect | CWBackPixel | CWBorderPixel;
        Visual* visual = DefaultVisual(display, DefaultScreen(display));
        int depth = DefaultDepth(display, DefaultScreen(display));
        XVisualInfo info;
        if (alpha && XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &info)) {
            visual = info.visual;
            depth = 32;
            colormap = XCreateColormap(display, root, visual, AllocNone);
            attributes.colormap = colormap;
            mask |= CWColormap;
        }
        window = XCreateWindow(display, root, at.x, at.y, static_cast<unsigned>(at.width),
                               static_cast<unsigned>(at.height), 0, depth, InputOutput, visual, mask, &attributes);
        if (!shape.empty())
            XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, shape.data(), static_cast<int>(shape.size()),
                                    ShapeSet, Unsorted);
        XMapRaised(display, window);
        XSync(display, False);
    }
    ~Overlayer() {
        XDestroyWindow(display, window);
        if (colormap) XFreeColormap(display, colormap);
        XSync(display, False);
    }
};

class X11Capture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xtest::display_available()) GTEST_SKIP() << "no X display";
    }
    platform::ScreenCapture& capture = platform::screen_capture_for_this_thread();
    platform::WindowGeometry& geometry = platform::window_geometry_for_this_thread();
    Control control;
};

// Without a compositing manager.

TEST_F(X11Capture, FullscreenTakesTheMonitorUnderThePointer) {
    auto& monitors = platform::monitors_for_this_thread();
    ASSERT_EQ(monitors.monitors().size(), 2u) << "the display has two monitors side by side";
    xtest::TestClient client({"title=red|color=ff0000|size=300x200|at=1200,300"});
    control.warp(1500, 500);
    const auto outcome = pivra::capture_fullscreen(platform::pointer_for_this_thread(), monitors, capture);
    ASSERT_TRUE(outcome.ok) << outcome.value;
    EXPECT_EQ(outcome.value["x"], 960);
    EXPECT_EQ(outcome.value["y"], 0);
    EXPECT_EQ(outcome.value["width"], 960);
    EXPECT_EQ(outcome.value["height"], 1080);
    const Rgba picture = picture_decode::data_url(outcome.value["image"].get<std::string>());
    ASSERT_EQ(picture.width, 960);
    ASSERT_EQ(picture.height, 1080);
    const auto frame = geometry.outer_rect(client.windows()[0]);
    ASSERT_TRUE(frame);
    // The middle of the red window, in the monitor's picture.
    EXPECT_TRUE(looks_like(picture.at(frame->x + frame->width / 2 - 960, frame->y + frame->height / 2), {255, 0, 0}));
    EXPECT_EQ(picture.at(0, 0)[3], 255);
}

TEST_F(X11Capture, WindowPictureCacheAndItsEnd) {
    auto client = std::make_unique<xtest::TestClient>(
        std::vector<std::string>{"title=green|color=00c000|size=240x160|at=100,100"});
    const platform::WindowHandle window = client->windows()[0];
    const auto frame = geometry.outer_rect(window);
    ASSERT_TRUE(frame);
    const auto first = pivra::capture_window_image(window, capture, geometry);
    ASSERT_TRUE(first);
    Rgba picture = picture_decode::data_url(*first);
    ASSERT_EQ(picture.width, frame->width);
    ASSERT_EQ(picture.height, frame->height);
    EXPECT_TRUE(looks_like(picture.at(picture.width / 2, picture.height / 2), {0, 192, 0}));

    // Minimized: the picture from before.
    XIconifyWindow(control.display, window, DefaultScreen(control.display));
    XSync(control.display, False);
    ASSERT_TRUE(eventually([&] { return geometry.is_iconic(window); }));
    EXPECT_EQ(pivra::capture_window_image(window, capture, geometry), first);

    // Closed: nothing, and the cached picture is gone.
    client.reset();
    ASSERT_TRUE(eventually([&] { return !capture.is_window(window); }));
    EXPECT_EQ(pivra::capture_window_image(window, capture, geometry), std::nullopt);
    EXPECT_EQ(windows_taskbar::cached_window_image(window), std::nullopt);
}

TEST_F(X11Capture, OnePixelWindowAndHandlesThatNameNoWindow) {
    xtest::TestClient client({"override|color=0000ff|size=1x1|at=50,50"});
    const auto url = pivra::capture_window_image(client.windows()[0], capture, geometry);
    ASSERT_TRUE(url);
    const Rgba picture = picture_decode::data_url(*url);
    EXPECT_EQ(picture.width, 1);
    EXPECT_EQ(picture.height, 1);

    // A pixmap, the root, a stale id, 0 and an id beyond 32 bits: answers, never a crash.
    const Pixmap pixmap = XCreatePixmap(control.display, DefaultRootWindow(control.display), 4, 4, 24);
    XSync(control.display, False);
    EXPECT_EQ(pivra::capture_window_image(pixmap, capture, geometry), std::nullopt);
    XFreePixmap(control.display, pixmap);
    for (platform::WindowHandle handle :
         {platform::WindowHandle{0}, platform::WindowHandle{0x3ffff01}, platform::WindowHandle{0x1'0000'0001}})
        EXPECT_EQ(pivra::capture_window_image(handle, capture, geometry), std::nullopt) << handle;
    (void)pivra::capture_window_image(DefaultRootWindow(control.display), capture, geometry);
}

TEST_F(X11Capture, AreaSelectionDragEscapeAndTheRaiseHold) {
    xtest::TestClient client({"title=purple|color=800080|size=300x300|at=200,200"});
    auto& monitors = platform::monitors_for_this_thread();
    pivra::AreaCapture area;
    pivra::screen::RaiseHold hold;
    std::vector<std::string> clipboard;
    std::mutex mutex;
    std::vector<pivra::Outcome> answers;
    auto start = [&] {
        area.start({capture, monitors, platform::area_selection(), hold,
                    [&](std::string png) {
                        std::lock_guard lock(mutex);
                        clipboard.push_back(std::move(png));
                    },
                    [](std::chrono::milliseconds, std::function<void()>) {}},
                   [&](pivra::Outcome outcome) {
                       std::lock_guard lock(mutex);
                       answers.push_back(std::move(outcome));
                   });
    };
    auto answered = [&](std::size_t count) {
        return eventually([&] {
            std::lock_guard lock(mutex);
            return answers.size() >= count;
        });
    };
    // Waits until the selection holds the pointer: a grab of our own then fails.
    auto selection_shown = [&] {
        return eventually([&] {
            const int status = XGrabPointer(control.display, DefaultRootWindow(control.display), False, 0,
                                            GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
            if (status == GrabSuccess) XUngrabPointer(control.display, CurrentTime);
            XSync(control.display, False);
            return status == AlreadyGrabbed;
        });
    };
    start();
    ASSERT_TRUE(selection_shown());
    EXPECT_TRUE(hold.held());
    control.warp(250, 260);
    XTestFakeButtonEvent(control.display, 1, True, CurrentTime);
    control.warp(300, 300);
    control.warp(330, 310);
    XTestFakeButtonEvent(control.display, 1, False, CurrentTime);
    XSync(control.display, False);
    ASSERT_TRUE(answered(1));
    ASSERT_TRUE(answers[0].ok) << answers[0].value;
    const Rgba picture = picture_decode::data_url(answers[0].value.get<std::string>());
    EXPECT_EQ(picture.width, 80);
    EXPECT_EQ(picture.height, 50);
    EXPECT_TRUE(looks_like(picture.at(40, 25), {128, 0, 128}));
    ASSERT_EQ(clipboard.size(), 1u);
    EXPECT_FALSE(hold.held());

    // Escape: null. The selection takes the keyboard just after the pointer, and probing that grab
    // with one of ours could take it from under the selection, so Escape is pressed again until it
    // lands; the selection has no time limit of its own, so an answer at all is Escape's.
    start();
    ASSERT_TRUE(selection_shown());
    const KeyCode key = XKeysymToKeycode(control.display, XK_Escape);
    ASSERT_TRUE(eventually([&] {
        XTestFakeKeyEvent(control.display, key, True, CurrentTime);
        XTestFakeKeyEvent(control.display, key, False, CurrentTime);
        XSync(control.display, False);
        return eventually(
            [&] {
                std::lock_guard lock(mutex);
                return answers.size() >= 2;
            },
            250ms);
    }));
    EXPECT_TRUE(answers[1].ok);
    EXPECT_TRUE(answers[1].value.is_null());

    // Another program holds the keyboard: the reason comes back.
    XGrabKeyboard(control.display, DefaultRootWindow(control.display), False, GrabModeAsync, GrabModeAsync,
                  CurrentTime);
    XSync(control.display, False);
    start();
    ASSERT_TRUE(answered(3));
    XUngrabKeyboard(control.display, CurrentTime);
    XSync(control.display, False);
    EXPECT_FALSE(answers[2].ok);
    EXPECT_EQ(answers[2].value, "another program holds the keyboard");
}

// A window of the test process as the thumbnail's destination.
struct OwnWindow {
    Display* display = XOpenDisplay(nullptr);
    Window window = None;
    explicit OwnWindow(int x, int y) {
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, 400, 300, 0, 0, 0xffffff);
        XSizeHints hints{};
        hints.flags = USPosition;
        hints.x = x;
        hints.y = y;
        XSetWMNormalHints(display, window, &hints);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~OwnWindow() { XCloseDisplay(display); }
    // Framed and marked by the window manager; until then it is reparented but not yet its client.
    bool managed() {
        const Atom wm_state = XInternAtom(display, "WM_STATE", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, window, wm_state, 0, 2, False, wm_state, &type, &format, &count, &after, &data);
        if (data) XFree(data);
        return type == wm_state && count > 0;
    }
};

TEST_F(X11Capture, ThumbnailShowsTheSourceFollowsItAndGoes) {
    xtest::TestClient source({"title=source|color=0000ff|size=320x180|at=900,100", "title=other|at=100,700"});
    OwnWindow destination(300, 400);
    ASSERT_TRUE(eventually([&] { return destination.managed(); }));
    auto& thumbnails = platform::thumbnails();
    const auto src = source.windows()[0];

    // Another program's window as the destination, or a destination that is no top-level window.
    auto outcome = windows_taskbar::register_dwm_thumbnail(thumbnails, src, source.windows()[1]);
    EXPECT_EQ(outcome.value, "DwmRegisterThumbnail failed: the destination is not a top-level window of this program");
    outcome =
        windows_taskbar::register_dwm_thumbnail(thumbnails, DefaultRootWindow(control.display), destination.window);
    EXPECT_EQ(outcome.value, "DwmRegisterThumbnail failed: the source is not a top-level window");

    outcome = windows_taskbar::register_dwm_thumbnail(thumbnails, src, destination.window);
    ASSERT_TRUE(outcome.ok) << outcome.value;
    EXPECT_EQ(outcome.value, true);

    // The thumbnail's pixels: the destination's client area from its top-left corner.
    auto shown = [&](Colour colour) {
        return eventually([&] {
            int x = 0, y = 0;
            Window child;
            XTranslateCoordinates(control.display, destination.window, DefaultRootWindow(control.display), 0, 0, &x, &y,
                                  &child);
            const platform::Grab grab = capture.grab_screen({x, y, 200, 112});
            if (!grab.ok()) return false;
            // Inside the source's client area (the top rows show the window manager's title bar).
            for (auto [px, py] : {std::pair{100, 56}, {10, 100}, {190, 100}}) {
                const unsigned char* p = grab.picture.row(py) + px * 4;
                const unsigned char rgba[] = {p[2], p[1], p[0]};
                if (!looks_like(rgba, colour)) return false;
            }
            return true;
        });
    };
    EXPECT_TRUE(shown({0, 0, 255}));
    control.recolour(src, 0xffff00);
    EXPECT_TRUE(shown({255, 255, 0}));

    EXPECT_EQ(windows_taskbar::unregister_dwm_thumbnail(thumbnails, src).value, true);
    EXPECT_TRUE(shown({255, 255, 255}));
    EXPECT_EQ(windows_taskbar::unregister_dwm_thumbnail(thumbnails, src).value, false);
}

// With a compositing manager.

TEST_F(X11Capture, CompositorCoveredWindowComesOutWhole) {
    ASSERT_TRUE(eventually([&] { return capture.compositing(); })) << "xcompmgr runs";
    xtest::TestClient below({"title=below|color=00a0a0|size=300x200|at=400,300"});
    xtest::TestClient above({"title=above|color=ff8000|size=500x400|at=300,200"});
    const auto url = pivra::capture_window_image(below.windows()[0], capture, geometry);
    ASSERT_TRUE(url);
    const Rgba picture = picture_decode::data_url(*url);
    EXPECT_TRUE(looks_like(picture.at(picture.width / 2, picture.height / 2), {0, 160, 160}));
}

TEST_F(X11Capture, CompositorScreenWithoutAWindowShowsWhatLiesBelowIt) {
    ASSERT_TRUE(eventually([&] { return capture.compositing(); })) << "xcompmgr runs";
    xtest::TestClient below({"title=below|color=00a0a0|size=400x300|at=400,300"});
    const auto frame = geometry.outer_rect(below.windows()[0]);
    ASSERT_TRUE(frame);
    const int x = frame->x + frame->width / 2, y = frame->y + frame->height / 2;
    // Over it: a half-transparent black layer as large as the screen, as the overlay's backdrop,
    // and a small opaque red window cut to a 20 x 20 square at its top-left corner.
    Overlayer layer(control.display, {0, 0, 1920, 1080}, 0x80000000, true);
    Overlayer cut(control.display, {x - 10, y - 10, 100, 100}, 0xff0000, false, {{0, 0, 20, 20}});
    const WindowRect at{x - 30, y - 30, 60, 60};
    const auto pixel = [&](const platform::Grab& grab, int px, int py) {
        const unsigned char* bgrx = grab.picture.row(py - at.y) + static_cast<std::size_t>(px - at.x) * 4;
        return Colour{bgrx[2], bgrx[1], bgrx[0]};
    };
    const auto near = [](Colour got, Colour want) {
        return std::abs(got.red - want.red) <= 3 && std::abs(got.green - want.green) <= 3 &&
               std::abs(got.blue - want.blue) <= 3;
    };

    // What the screen shows: the layer dims everything below it.
    ASSERT_TRUE(eventually([&] {
        const auto grab = capture.grab_screen(at);
        return grab.ok() && near(pixel(grab, x - 20, y - 20), {0, 80, 80});
    })) << "the manager shows the layer";

    const auto without_layer = capture.grab_screen_without(at, layer.window);
    ASSERT_TRUE(without_layer.ok()) << without_layer.error;
    EXPECT_TRUE(near(pixel(without_layer, x - 20, y - 20), {0, 160, 160}));
    EXPECT_TRUE(near(pixel(without_layer, x, y), {255, 0, 0})) << "inside the red window's shape";
    EXPECT_TRUE(near(pixel(without_layer, x + 20, y + 20), {0, 160, 160})) << "in its window, outside its shape";

    // Another window left out: the layer is blended over what lies below it, as the screen shows.
    const auto with_layer = capture.grab_screen_without(at, cut.window);
    ASSERT_TRUE(with_layer.ok()) << with_layer.error;
    EXPECT_TRUE(near(pixel(with_layer, x, y), {0, 80, 80}));
}

TEST_F(X11Capture, LeavingOutAWindowNeedsAManagerThatKeepsWindowPictures) {
    ASSERT_FALSE(capture.compositing());
    const auto grab = capture.grab_screen_without({0, 0, 10, 10}, 0);
    EXPECT_FALSE(grab.ok());
}

}  // namespace

int main(int argc, char** argv) {
    platform::init_windowing_threads();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
