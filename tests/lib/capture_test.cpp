#include "lib/capture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include "common/base64.hpp"
#include "common/picture_decode.hpp"
#include "fakes/fake_capture.hpp"
#include "screen/fakes.hpp"
#include "windows_taskbar/window_image_cache.hpp"

namespace {

using capture_fakes::FakeAreaSelection;
using capture_fakes::FakeScreenCapture;
using overlay_fakes::FakeGeometry;
using overlay_fakes::FakeMonitors;
using overlay_fakes::FakePointer;
using platform::WindowRect;

// The size and pixels of a PNG data URL.
picture_decode::Rgba png_facts(const std::string& url) {
    EXPECT_EQ(url.rfind("data:image/png;base64,", 0), 0u);
    return picture_decode::data_url(url);
}

TEST(CaptureArithmetic, PictureSideIsTheTruncatedSinglePrecisionProduct) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double side, scale;
        std::int32_t expected;
    } cases[] = {
        {1280, 1.5, 1920},      {720, 1.5, 1080}, {1920, 1.0, 1920},      {3, 0.5, 1},
        {nan, 1.0, 0},          {1280, nan, 0},   {1280, inf, INT32_MAX}, {4e9, 1.0, INT32_MAX},
        {-4e9, 1.0, INT32_MIN}, {-3, 0.5, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pivra::scaled_side(c.side, c.scale), c.expected) << c.side << " x " << c.scale;
}

TEST(CaptureFullscreen, TakesTheMonitorUnderThePointerWithItsRectangle) {
    FakeMonitors monitors;
    monitors.list = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true},
                     {{-1280, 100, 1280, 720}, {-1280, 100, 1280, 720}, false}};
    FakePointer pointer;
    pointer.state = platform::PointerState{-10, 300};
    FakeScreenCapture capture;

    const auto outcome = pivra::capture_fullscreen(pointer, monitors, capture);
    ASSERT_TRUE(outcome.ok) << outcome.value;
    ASSERT_EQ(capture.screen_grabs, (std::vector<WindowRect>{{-1280, 100, 1280, 720}}));
    // Keys in this order, the rectangle not multiplied.
    std::vector<std::string> keys;
    for (const auto& item : outcome.value.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"image", "x", "y", "width", "height"}));
    EXPECT_EQ(outcome.value["x"], -1280);
    EXPECT_EQ(outcome.value["y"], 100);
    EXPECT_EQ(outcome.value["width"], 1280);
    EXPECT_EQ(outcome.value["height"], 720);
    const auto png = png_facts(outcome.value["image"].get<std::string>());
    EXPECT_EQ(png.width, 1280);
    EXPECT_EQ(png.height, 720);
    // BGRX (10, 20, 30, x) as RGBA.
    EXPECT_EQ(std::vector<unsigned char>(png.pixels.begin(), png.pixels.begin() + 4),
              (std::vector<unsigned char>{30, 20, 10, 255}));
}

TEST(CaptureFullscreen, UnreadablePointerMissingMonitorAndFailedGrab) {
    FakeMonitors monitors;
    monitors.list = {{{1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}, false},
                     {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true}};
    FakePointer pointer;
    pointer.state = std::nullopt;
    FakeScreenCapture capture;
    // No pointer: the monitor holding (0, 0).
    ASSERT_TRUE(pivra::capture_fullscreen(pointer, monitors, capture).ok);
    EXPECT_EQ(capture.screen_grabs.back(), (WindowRect{0, 0, 1920, 1080}));

    pointer.state = platform::PointerState{5000, 10};
    auto outcome = pivra::capture_fullscreen(pointer, monitors, capture);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.value, "no monitor contains the point (5000, 10)");

    pointer.state = platform::PointerState{10, 10};
    capture.screen_error = "the display gave no pixels for the area";
    outcome = pivra::capture_fullscreen(pointer, monitors, capture);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.value, "the display gave no pixels for the area");
}

TEST(CaptureWindow, CachedPictureStandsInWhereNoFreshOneCanBeTaken) {
    constexpr platform::WindowHandle window = 0x600001;
    FakeScreenCapture capture;
    FakeGeometry geometry;
    capture.windows = {window};
    geometry.rect = {10, 20, 1, 1};

    const auto first = pivra::capture_window_image(window, capture, geometry);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->rfind("data:image/jpeg;base64,", 0), 0u);
    EXPECT_EQ(windows_taskbar::cached_window_image(window), first);
    EXPECT_EQ(capture.screen_grabs, (std::vector<WindowRect>{{10, 20, 1, 1}}));  // no compositor: the screen

    // Each case answers the cached picture and takes no new one.
    const struct {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"minimized", [&] { geometry.iconic = true; }},
        {"rectangle unreadable", [&] { geometry.readable = false; }},
        {"zero width",
         [&] {
             geometry.rect = {0, 0, 0, 50};
         }},
        {"beyond a 32-bit count",
         [&] {
             geometry.rect = {0, 0, 40000, 20000};
         }},
        {"grab failed", [&] { capture.screen_error = "gone"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        geometry = FakeGeometry();
        geometry.rect = {10, 20, 1, 1};
        capture.screen_error.clear();
        c.arrange();
        const auto grabs = capture.screen_grabs.size();
        EXPECT_EQ(pivra::capture_window_image(window, capture, geometry), first);
        EXPECT_EQ(capture.screen_grabs.size(), grabs + (std::string(c.name) == "grab failed" ? 1 : 0));
    }

    // Gone: null, and the cached picture with it.
    capture.windows.clear();
    EXPECT_EQ(pivra::capture_window_image(window, capture, geometry), std::nullopt);
    EXPECT_EQ(windows_taskbar::cached_window_image(window), std::nullopt);
    EXPECT_EQ(pivra::capture_window_image(0, capture, geometry), std::nullopt);
}

TEST(CaptureWindow, CompositorGivesTheWindowsOwnPicture) {
    constexpr platform::WindowHandle window = 0x600002;
    FakeScreenCapture capture;
    FakeGeometry geometry;
    capture.windows = {window};
    capture.compositor = true;
    geometry.rect = {-5, 7, 33, 17};
    ASSERT_TRUE(pivra::capture_window_image(window, capture, geometry));
    EXPECT_EQ(capture.window_grabs, (std::vector<WindowRect>{{-5, 7, 33, 17}}));
    EXPECT_TRUE(capture.screen_grabs.empty());
    // Never captured and not capturable: nothing.
    capture.window_error = "not shown";
    EXPECT_EQ(pivra::capture_window_image(0x600003, capture, geometry), std::nullopt);
    windows_taskbar::forget_window_image(window);
}

// What the overlay kept of the screen below it: a window at (0, 0) as large as the fake screen
// of the tests below, covering one square, below which lay the colour (1, 2, 3).
std::shared_ptr<shell::ScreenBelow> overlay_covering(const WindowRect& square) {
    auto below = std::make_shared<shell::ScreenBelow>();
    below->set_window(77, {0, 0, 1920, 1080});
    common::Picture kept(1920, 1080);
    for (std::size_t i = 0; i < kept.bgrx.size(); i += 4) kept.bgrx[i] = 3, kept.bgrx[i + 1] = 2, kept.bgrx[i + 2] = 1;
    below->keep(kept, {0, 0, 1920, 1080}, {square});
    below->cover({square});
    return below;
}

TEST(ScreenWithoutOverlay, WithoutACompositorWhatTheOverlayCoversComesFromBelowIt) {
    FakeScreenCapture screen;  // the screen shows (30, 20, 10) everywhere: the overlay included
    const auto below = overlay_covering({100, 100, 50, 50});
    pivra::ScreenWithoutOverlay capture(screen, *below);
    FakeMonitors monitors;
    monitors.list = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}};
    FakePointer pointer;
    pointer.state = platform::PointerState{5, 5};

    const auto outcome = pivra::capture_fullscreen(pointer, monitors, capture);
    ASSERT_TRUE(outcome.ok) << outcome.value;
    EXPECT_TRUE(screen.grabs_without.empty());
    const auto picture = png_facts(outcome.value["image"].get<std::string>());
    const struct {
        int x, y;
        std::array<unsigned char, 3> rgb;
    } points[] = {{100, 100, {1, 2, 3}}, {149, 149, {1, 2, 3}}, {150, 149, {30, 20, 10}}, {99, 120, {30, 20, 10}}};
    for (const auto& p : points) {
        const unsigned char* px = picture.at(p.x, p.y);
        EXPECT_EQ((std::array<unsigned char, 3>{px[0], px[1], px[2]}), p.rgb) << p.x << "," << p.y;
    }
}

TEST(ScreenWithoutOverlay, WithACompositorTheScreenIsMadeWithoutTheOverlayWindow) {
    FakeScreenCapture screen;
    screen.compositor = true;
    const auto below = overlay_covering({0, 0, 10, 10});
    below->clear();  // a compositing manager blends the overlay: nothing is covered
    pivra::ScreenWithoutOverlay capture(screen, *below);

    auto grab = capture.grab_screen({0, 0, 20, 20});
    ASSERT_TRUE(grab.ok()) << grab.error;
    EXPECT_EQ(screen.left_out, (std::vector<platform::WindowHandle>{77}));
    EXPECT_TRUE(screen.screen_grabs.empty());

    // When the screen cannot be made so, the plain screen it is.
    screen.without_error = "no picture of a window";
    grab = capture.grab_screen({0, 0, 20, 20});
    ASSERT_TRUE(grab.ok()) << grab.error;
    EXPECT_EQ(screen.screen_grabs.size(), 1u);

    // No overlay window known yet: the plain screen, nothing to leave out.
    shell::ScreenBelow none;
    pivra::ScreenWithoutOverlay plain(screen, none);
    ASSERT_TRUE(plain.grab_screen({0, 0, 20, 20}).ok());
    EXPECT_EQ(screen.left_out.size(), 2u);
    EXPECT_EQ(screen.screen_grabs.size(), 2u);
}

TEST(ScreenWithoutOverlay, AWindowsPictureWithoutACompositorIsTheScreenWithoutTheOverlay) {
    FakeScreenCapture screen;
    screen.windows = {500};
    FakeGeometry geometry;
    geometry.rect = {90, 90, 20, 20};
    const auto below = overlay_covering({100, 100, 50, 50});
    pivra::ScreenWithoutOverlay capture(screen, *below);
    const auto url = pivra::capture_window_image(500, capture, geometry);
    ASSERT_TRUE(url);
    const auto picture = picture_decode::data_url(*url);
    ASSERT_EQ(picture.width, 20);
    // JPEG: near the colours, and the covered corner is not the overlay's.
    EXPECT_LT(std::abs(picture.at(15, 15)[0] - 1), 8);
    EXPECT_LT(std::abs(picture.at(2, 2)[0] - 30), 8);
    windows_taskbar::forget_window_image(500);
}

TEST(CaptureArea, CutKeepsTheAreaAndBlackensWhatLiesOutside) {
    common::Picture picture(4, 3);
    for (std::size_t i = 0; i < picture.bgrx.size(); ++i) picture.bgrx[i] = static_cast<unsigned char>(i + 1);
    const common::Picture part = pivra::cut(picture, {-1, 1, 3, 3});
    ASSERT_EQ(part.width, 3);
    ASSERT_EQ(part.height, 3);
    const std::vector<unsigned char> row0(part.row(0), part.row(0) + 12);
    EXPECT_EQ(row0, (std::vector<unsigned char>{0, 0, 0, 0, 17, 18, 19, 20, 21, 22, 23, 24}));
    const std::vector<unsigned char> row2(part.row(2), part.row(2) + 12);
    EXPECT_EQ(row2, std::vector<unsigned char>(12, 0));
}

struct AreaFixture : ::testing::Test {
    FakeScreenCapture capture;
    FakeMonitors monitors;
    FakeAreaSelection selection;
    pivra::screen::RaiseHold hold;
    std::vector<std::string> clipboard;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
    pivra::AreaCapture area;
    std::vector<pivra::Outcome> answers;

    AreaFixture() { monitors.whole_screen = WindowRect{0, 0, 200, 100}; }

    void start() {
        area.start(
            {capture, monitors, selection, hold, [this](std::string png) { clipboard.push_back(std::move(png)); },
             [this](std::chrono::milliseconds delay, std::function<void()> f) {
                 timers.emplace_back(delay, std::move(f));
             }},
            [this](pivra::Outcome outcome) { answers.push_back(std::move(outcome)); });
    }
};

TEST_F(AreaFixture, SelectedAreaIsCutFromTheFrozenScreenAndPutOnTheClipboard) {
    start();
    start();  // a second call while the selection is shown waits for the same answer
    EXPECT_EQ(selection.starts, 1);
    EXPECT_EQ(capture.screen_grabs, (std::vector<WindowRect>{{0, 0, 200, 100}}));
    EXPECT_TRUE(hold.held());
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].first, std::chrono::milliseconds(60000));
    EXPECT_TRUE(answers.empty());

    selection.finish({platform::AreaChoice::Kind::area, {20, 10, 30, 40}, {}});
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_TRUE(answers[0].ok);
    EXPECT_EQ(answers[0].value, answers[1].value);
    const auto png = png_facts(answers[0].value.get<std::string>());
    EXPECT_EQ(png.width, 30);
    EXPECT_EQ(png.height, 40);
    ASSERT_EQ(clipboard.size(), 1u);
    EXPECT_EQ(common::base64_encode(
                  std::span(reinterpret_cast<const unsigned char*>(clipboard[0].data()), clipboard[0].size())),
              answers[0].value.get<std::string>().substr(22));
    EXPECT_FALSE(hold.held());

    // The late timer of a finished selection closes nothing that came after it.
    start();
    timers[0].second();
    EXPECT_EQ(selection.closes, 0);
    selection.finish({});
}

TEST_F(AreaFixture, CancelTimeOutAndFailure) {
    start();
    selection.finish({});  // Escape or the right button
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].ok);
    EXPECT_TRUE(answers[0].value.is_null());

    start();
    timers.back().second();  // nothing selected within the patience
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[1].value.is_null());
    EXPECT_EQ(selection.closes, 1);

    start();
    selection.finish({platform::AreaChoice::Kind::failed, {}, "another program holds the pointer"});
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_FALSE(answers[2].ok);
    EXPECT_EQ(answers[2].value, "another program holds the pointer");

    capture.screen_error = "no pixels";
    start();
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[3].value, "no pixels");
    EXPECT_TRUE(clipboard.empty());
    EXPECT_FALSE(hold.held());
}

}  // namespace
