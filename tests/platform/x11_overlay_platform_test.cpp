// The overlay's part of the X11 layer against the test display (a window manager, openbox):
// monitors and work area, window rectangles with frames, moves, the minimized state and the
// pointer, with the watcher's sleep until it moves.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "platform/doorbell.hpp"
#include "platform/monitors.hpp"
#include "platform/pointer.hpp"
#include "platform/threads.hpp"
#include "platform/window_geometry.hpp"
#include "platform/x_test_desktop.hpp"

namespace {

using namespace std::chrono_literals;
using platform::WindowRect;

class X11Overlay : public ::testing::Test {
protected:
    static void SetUpTestSuite() { platform::init_windowing_threads(); }
    void SetUp() override {
        if (!xtest::display_available()) GTEST_SKIP() << "no X display";
    }

    static void xdotool(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }

    template <class Predicate>
    static bool eventually(Predicate done) {
        for (int i = 0; i < 60; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(50ms);
        }
        return done();
    }
};

// A window that no window manager touches, as the overlay is.
class UnmanagedWindow {
public:
    UnmanagedWindow() : display_(XOpenDisplay(nullptr)) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        window_ = XCreateWindow(display_, DefaultRootWindow(display_), 10, 10, 50, 50, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect, &attributes);
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~UnmanagedWindow() { XCloseDisplay(display_); }
    void destroy() {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
    }
    platform::WindowHandle handle() const { return window_; }

private:
    Display* display_;
    Window window_;
};

TEST_F(X11Overlay, MonitorsCoverTheScreenAndTheWorkAreaLiesInsideThem) {
    auto& monitors = platform::monitors_for_this_thread();
    const auto screen = monitors.screen();
    ASSERT_TRUE(screen);
    const auto list = monitors.monitors();
    ASSERT_FALSE(list.empty());
    bool covers = false;
    for (const auto& m : list) {
        covers = covers || m.rect == *screen;
        EXPECT_GE(m.work_area.x, m.rect.x);
        EXPECT_GE(m.work_area.y, m.rect.y);
        EXPECT_LE(m.work_area.x + m.work_area.width, m.rect.x + m.rect.width);
        EXPECT_LE(m.work_area.y + m.work_area.height, m.rect.y + m.rect.height);
        EXPECT_GT(m.work_area.width, 0);
    }
    EXPECT_TRUE(covers) << "one monitor of a single-screen display is the whole screen";
}

TEST_F(X11Overlay, AManagedWindowIsMeasuredWithItsFrame) {
    xtest::Desktop desktop;
    const xtest::TestClient client({"title=Frame probe"});
    const auto window = client.windows().at(0);
    auto& geometry = platform::window_geometry_for_this_thread();
    EXPECT_TRUE(eventually([&] { return geometry.outer_rect(window) == desktop.frame_rect(window); }))
        << "the window manager's frame is part of the window's rectangle";
}

TEST_F(X11Overlay, AnUnmanagedWindowGoesWhereItIsMoved) {
    UnmanagedWindow unmanaged;
    auto& geometry = platform::window_geometry_for_this_thread();
    ASSERT_TRUE(geometry.move_resize(unmanaged.handle(), {100, 120, 300, 200}));
    EXPECT_EQ(geometry.outer_rect(unmanaged.handle()), (WindowRect{100, 120, 300, 200}));
    geometry.move_resize(unmanaged.handle(), {0, 0, 0, 0});  // X refuses a side of 0
    EXPECT_EQ(geometry.outer_rect(unmanaged.handle()), (WindowRect{0, 0, 1, 1}));
    EXPECT_FALSE(geometry.is_iconic(unmanaged.handle()));

    unmanaged.destroy();
    EXPECT_EQ(geometry.outer_rect(unmanaged.handle()), std::nullopt) << "a stale handle gives nothing, and no crash";
    EXPECT_FALSE(geometry.is_iconic(unmanaged.handle()));
}

TEST_F(X11Overlay, TheMinimizedStateFollowsTheWindowManager) {
    const xtest::TestClient client({"title=Starts minimized|iconic", "title=Shown"});
    auto& geometry = platform::window_geometry_for_this_thread();
    EXPECT_TRUE(geometry.is_iconic(client.windows().at(0)));
    const auto shown = client.windows().at(1);
    EXPECT_FALSE(geometry.is_iconic(shown));
    xdotool("windowminimize " + std::to_string(shown));
    EXPECT_TRUE(eventually([&] { return geometry.is_iconic(shown); })) << "the change is reported to the watcher";
}

TEST_F(X11Overlay, ThePointerGivesPositionButtonAndAlt) {
    auto& pointer = platform::pointer_for_this_thread();
    xdotool("mousemove 321 234");
    EXPECT_EQ(pointer.read(), (platform::PointerState{321, 234, false, false}));
    xdotool("keydown Alt_L mousedown 1");
    const auto held = pointer.read();
    xdotool("mouseup 1 keyup Alt_L");
    EXPECT_EQ(held, (platform::PointerState{321, 234, true, true}));
    EXPECT_EQ(pointer.read(), (platform::PointerState{321, 234, false, false}));
}

TEST_F(X11Overlay, WaitingForAltReturnsOnlyOnceItIsHeld) {
    xdotool("keyup Alt_L");
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        platform::pointer_for_this_thread().wait_until_alt_held();
        returned = true;
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(returned.load());
    xdotool("keydown Alt_L");
    const bool woke = eventually([&] { return returned.load(); });
    xdotool("keyup Alt_L");
    if (!woke) xdotool("keydown Alt_L keyup Alt_L");  // let the thread end in any case
    waiter.join();
    EXPECT_TRUE(woke);

    // Held already: at once.
    xdotool("keydown Alt_R");
    platform::pointer_for_this_thread().wait_until_alt_held();
    xdotool("keyup Alt_R");
}

// What wakes a wait: each change is made while a thread of its own waits with a minute's limit,
// so a return well within the minute is the change's doing.
TEST_F(X11Overlay, WaitingForMotionSleepsUntilThePointerMovesAButtonChangesOrTheBellRings) {
    xdotool("mousemove 400 300");
    platform::Doorbell bell;
    struct Change {
        const char* what;
        std::function<void()> make;
        bool button;  // the wait tells of it
    };
    const Change changes[] = {
        // As a device moves it (xdotool's move is a warp, which no device made).
        {"a move",
         [] {
             Display* display = XOpenDisplay(nullptr);
             XTestFakeMotionEvent(display, -1, 420, 310, CurrentTime);
             XCloseDisplay(display);
         },
         false},
        {"a press", [] { xdotool("mousedown 1"); }, true},
        {"a release", [] { xdotool("mouseup 1"); }, true},
        {"the doorbell", [&bell] { bell.ring(); }, false},
    };
    for (const auto& [what, change, button] : changes) {
        std::atomic<bool> watching{false}, returned{false};
        bool told_button = false;
        std::chrono::steady_clock::duration waited{};
        std::thread waiter([&] {
            auto& pointer = platform::pointer_for_this_thread();
            pointer.wait_for_motion(0ms, bell);  // from now on the server reports motion
            watching = true;
            const auto start = std::chrono::steady_clock::now();
            told_button = pointer.wait_for_motion(60s, bell);
            waited = std::chrono::steady_clock::now() - start;
            returned = true;
        });
        ASSERT_TRUE(eventually([&] { return watching.load(); })) << what;
        change();
        for (int i = 0; i < 600 && !returned.load(); ++i) std::this_thread::sleep_for(50ms);
        waiter.join();
        EXPECT_LT(waited, 30s) << what << " did not end the wait";
        if (button) EXPECT_TRUE(told_button) << what;
    }

    // At rest it sleeps its whole limit. Another program may move something now and then, so one
    // undisturbed wait of a few is enough.
    auto& pointer = platform::pointer_for_this_thread();
    pointer.wait_for_motion(0ms, bell);
    bool slept = false;
    for (int i = 0; i < 5 && !slept; ++i) {
        const auto start = std::chrono::steady_clock::now();
        pointer.wait_for_motion(300ms, bell);
        slept = std::chrono::steady_clock::now() - start >= 300ms;
    }
    EXPECT_TRUE(slept);
}

}  // namespace
