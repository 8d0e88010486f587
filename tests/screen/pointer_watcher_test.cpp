#include "screen/pointer_watcher.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stop_token>

#include "fakes/fake_window_system.hpp"
#include "screen/allocation_counter.hpp"
#include "screen/fakes.hpp"

namespace {

using overlay_fakes::FakeOverlayWindow;
using overlay_fakes::FakePointer;
using pivra::screen::InteractionMode;
using pivra::screen::InteractionState;
using pivra::screen::WindowState;
using pivra::screen::Zone;
using Calls = std::vector<std::string>;

const double kNaN = std::nan("");

TEST(PointerWatcher, APointIsInAZoneOnEveryEdge) {
    const std::vector<Zone> zones{{10, 20, 100, 50}};
    const WindowState unscaled{1.0, 0, 0, 1920, 1080, true};
    struct Case {
        const char* name;
        WindowState window;
        std::vector<Zone> zones;
        int x, y;
        bool inside;
    } cases[] = {
        {"top-left corner", unscaled, zones, 10, 20, true},
        {"right and bottom edges", unscaled, zones, 110, 70, true},
        {"one past the right edge", unscaled, zones, 111, 70, false},
        {"one above", unscaled, zones, 50, 19, false},
        {"scale 2, window at 100,0", {2.0, 100, 0, 960, 540, true}, zones, 320, 140, true},
        {"scale 2, past the edge", {2.0, 100, 0, 960, 540, true}, zones, 322, 140, false},
        {"scale 0.05 counts as 1", {0.05, 0, 0, 0, 0, true}, zones, 110, 70, true},
        {"scale 0.1 counts as 1", {0.1, 0, 0, 0, 0, true}, zones, 110, 70, true},
        {"NaN scale and position count as 1 and 0", {kNaN, kNaN, kNaN, 0, 0, true}, zones, 10, 20, true},
        {"a NaN zone holds nothing", unscaled, {{kNaN, 20, 100, 50}}, 50, 30, false},
        {"no zones", unscaled, {}, 50, 30, false},
    };
    for (const auto& c : cases) {
        const auto point = pivra::screen::page_point(c.window, c.x, c.y);
        EXPECT_EQ(pivra::screen::in_any_zone(c.zones, point), c.inside) << c.name;
    }
}

TEST(PointerWatcher, AZoneCoversThePixelsOfItsEdges) {
    struct Case {
        Zone zone;
        std::optional<shell::Rect> pixels;
    } cases[] = {
        {{10, 20, 100, 50}, shell::Rect{10, 20, 101, 51}},
        {{10.5, 20.25, 0, 0}, shell::Rect{10, 20, 1, 1}},
        {{10, 20, -1, 50}, std::nullopt},
        {{kNaN, 20, 1, 50}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto pixels = pivra::screen::zone_pixels(c.zone);
        ASSERT_EQ(pixels.has_value(), c.pixels.has_value());
        if (pixels) {
            EXPECT_EQ(pixels->x, c.pixels->x);
            EXPECT_EQ(pixels->y, c.pixels->y);
            EXPECT_EQ(pixels->width, c.pixels->width);
            EXPECT_EQ(pixels->height, c.pixels->height);
        }
    }
}

// Zones far outside any screen: the input shape must take exactly the window points that the
// watcher counts as inside, and its numbers must fit the window system's 16 bits at scale 2.
TEST(PointerWatcher, ZoneExtremesSaturateAndKeepWhatTheyCover) {
    const double inf = std::numeric_limits<double>::infinity();
    const double huge = std::numeric_limits<double>::max();
    const Zone cases[] = {
        {-1e12, -1e12, 2e12, 2e12},
        {-3e9, 5, 6e9, 10},
        {-huge, -huge, huge, huge},
        {0, 0, huge, huge},
        {-huge / 2, 0, huge, 100},
        {-inf, 0, inf, 10},
        {0, 0, inf, inf},
        {5e9, 5e9, 10, 10},
        {-5e9, -5e9, 10, 10},
        {2147483647.0, 0, 2, 2},
        {-2147483649.0, 0, 2147483649.0 + 40, 40},
        {1900, 1000, 1e300, 1e300},
    };
    const int points[][2] = {{0, 0}, {1, 1}, {39, 5}, {40, 5}, {41, 5}, {960, 540}, {1919, 1079}, {3000, 2000}};
    for (const Zone& zone : cases) {
        const auto rect = pivra::screen::zone_pixels(zone);
        for (const auto& p : points) {
            const bool watched = pivra::screen::in_any_zone({zone}, {double(p[0]), double(p[1])});
            const bool shaped = rect && rect->x <= p[0] && p[0] < rect->x + rect->width && rect->y <= p[1] &&
                                p[1] < rect->y + rect->height;
            EXPECT_EQ(shaped, watched) << zone.x << "," << zone.y << " " << zone.width << "x" << zone.height << " at "
                                       << p[0] << "," << p[1];
        }
        if (!rect) continue;
        for (const long edge :
             {long(rect->x), long(rect->y), long(rect->x) + rect->width, long(rect->y) + rect->height})
            EXPECT_LE(std::abs(edge * 2), 32768) << zone.x << "," << zone.y;
        EXPECT_GT(rect->width, 0);
        EXPECT_GT(rect->height, 0);
    }
}

// The watcher over a fake window, with the page's state at hand.
struct Watch {
    InteractionState state;
    std::atomic<bool> revealed{false};
    FakePointer pointer;
    FakeOverlayWindow window;
    int click_aways = 0;
    pivra::screen::PointerWatcher watcher{state, revealed, pointer, window, [this] { ++click_aways; }};

    Watch() {
        state.zones.set({{100, 100, 200, 200}});
        state.window_state.set({1.0, 0, 0, 1920, 1080, true});
    }
    void at(int x, int y, bool pressed = false) { pointer.state = platform::PointerState{x, y, pressed, false}; }
    Calls cycle() {
        watcher.cycle();
        return window.take_calls();
    }
};

TEST(PointerWatcher, BeforeTheRevealNothingChanges) {
    Watch w;
    w.at(150, 150);
    for (auto mode : {InteractionMode::floating, InteractionMode::dashboard, InteractionMode::ghost}) {
        w.state.mode.set(mode);
        EXPECT_EQ(w.cycle(), Calls{});
    }
    // After the reveal the next cycle opens the zones and raises the overlay for the cursor in one.
    w.state.mode.set(InteractionMode::floating);
    w.revealed = true;
    EXPECT_EQ(w.cycle(), (Calls{"input zones", "raise"}));
    EXPECT_EQ(w.window.shape.zones, (std::vector<Zone>{{100, 100, 200, 200}}));
    EXPECT_EQ(w.cycle(), Calls{});
}

TEST(PointerWatcher, ARaiseHoldKeepsTheOverlayBelowUntilItEnds) {
    Watch w;
    w.revealed = true;
    w.at(1000, 1000);
    EXPECT_EQ(w.cycle(), Calls{"input zones"});
    auto hold = w.state.raise_hold.hold();
    w.at(150, 150);  // into a zone while our selection is above the overlay
    EXPECT_EQ(w.cycle(), Calls{});
    EXPECT_EQ(w.cycle(), Calls{});
    hold.release();
    EXPECT_EQ(w.cycle(), Calls{"raise"});
}

TEST(PointerWatcher, TheModeDecidesWhereTheWindowTakesTheMouse) {
    Watch w;
    w.revealed = true;
    w.at(1000, 1000);  // outside the zone
    EXPECT_EQ(w.cycle(), Calls{"input zones"});
    w.at(150, 150);
    EXPECT_EQ(w.cycle(), Calls{"raise"});  // into a zone: the overlay goes on top again
    w.at(1000, 1000);
    EXPECT_EQ(w.cycle(), Calls{});
    w.at(300, 300);  // the zone's far corner
    EXPECT_EQ(w.cycle(), Calls{"raise"});

    w.state.mode.set(InteractionMode::ghost);
    EXPECT_EQ(w.cycle(), (Calls{"input nowhere", "give back keyboard"}));
    w.state.mode.set(InteractionMode::dashboard);
    EXPECT_EQ(w.cycle(), (Calls{"input everywhere", "take keyboard", "raise"}));
    EXPECT_EQ(w.cycle(), Calls{});
    w.state.mode.set(InteractionMode::floating);
    EXPECT_EQ(w.cycle(), (Calls{"input zones", "give back keyboard"}));

    // New zones are applied; an empty list takes the mouse nowhere.
    w.state.zones.set({{0, 0, 10, 10}});
    EXPECT_EQ(w.cycle(), Calls{"input zones"});
    EXPECT_EQ(w.window.shape.zones, (std::vector<Zone>{{0, 0, 10, 10}}));
    w.state.zones.set({});
    EXPECT_EQ(w.cycle(), (Calls{"input nowhere", "give back keyboard"}));
}

TEST(PointerWatcher, AQuietCycleReadsThePointerOnlyWhenItMatters) {
    Watch w;
    w.revealed = true;
    w.cycle();
    w.pointer.reads = 0;
    w.cycle();
    EXPECT_EQ(w.pointer.reads, 1);  // zones to hit
    for (auto mode : {InteractionMode::ghost, InteractionMode::dashboard}) {
        w.state.mode.set(mode);
        w.cycle();
    }
    w.state.mode.set(InteractionMode::floating);
    w.state.zones.set({});
    w.cycle();
    EXPECT_EQ(w.pointer.reads, 1);
}

TEST(PointerWatcher, AQuietCycleAllocatesNothing) {
    Watch w;
    w.revealed = true;
    w.state.zones.set({{100, 100, 200, 200}, {500, 500, 10, 10}});
    w.at(1000, 1000);
    w.cycle();
    w.cycle();
    const std::size_t before = allocations_on_this_thread();
    for (int i = 0; i < 20; ++i) w.watcher.cycle();
    EXPECT_EQ(allocations_on_this_thread(), before);
    EXPECT_TRUE(w.window.calls.empty());
}

TEST(PointerWatcher, ClickAwayFiresOnceForAFreshPressOutsideTheZones) {
    Watch w;
    w.revealed = true;
    w.at(1000, 1000);
    w.state.quick_access_click_away.set(true);
    w.at(1000, 1000, true);  // pressed in the very cycle the flag is first seen: nothing
    w.cycle();
    EXPECT_EQ(w.click_aways, 0);
    w.at(1000, 1000);
    w.cycle();

    w.at(150, 150, true);  // inside a zone: nothing, still armed
    w.cycle();
    EXPECT_EQ(w.click_aways, 0);
    EXPECT_TRUE(w.state.quick_access_click_away.get());
    w.at(150, 150);
    w.cycle();

    w.at(1000, 1000, true);  // outside: one event, the flag cleared
    w.cycle();
    w.cycle();  // still held
    EXPECT_EQ(w.click_aways, 1);
    EXPECT_FALSE(w.state.quick_access_click_away.get());

    // Armed again; an unreadable cursor counts as outside, and so does a page with no zones.
    w.at(1000, 1000);
    w.state.quick_access_click_away.set(true);
    w.cycle();
    w.pointer.state.reset();
    w.cycle();
    EXPECT_EQ(w.click_aways, 1);  // no button could be read either
    w.state.zones.set({});
    w.at(150, 150);
    w.cycle();
    w.at(150, 150, true);
    w.cycle();
    EXPECT_EQ(w.click_aways, 2);
}

TEST(PointerWatcher, APressOutsideTheZonesHandsTheKeyboardBack) {
    Watch w;
    w.revealed = true;
    w.at(150, 150);
    w.cycle();
    w.at(150, 150, true);
    EXPECT_EQ(w.cycle(), Calls{});  // a press on the page: the shell's window takes the keyboard
    w.at(1000, 1000);
    w.cycle();
    w.at(1000, 1000, true);
    EXPECT_EQ(w.cycle(), Calls{"give back keyboard"});
    EXPECT_EQ(w.cycle(), Calls{});
}

TEST(PointerWatcher, AMinimizedWindowTakesTheMouseOnceAndIsLeftAlone) {
    Watch w;
    w.revealed = true;
    w.at(1000, 1000);
    w.cycle();
    w.state.quick_access_click_away.set(true);
    w.cycle();
    w.window.minimized = true;
    EXPECT_EQ(w.cycle(), Calls{"input everywhere"});
    w.at(1000, 1000, true);
    EXPECT_EQ(w.cycle(), Calls{});
    EXPECT_EQ(w.click_aways, 0);
    // Restored: the zones again.
    w.window.minimized = false;
    w.at(1000, 1000);
    EXPECT_EQ(w.cycle(), (Calls{"input zones", "give back keyboard"}));
    EXPECT_EQ(w.click_aways, 0);
}

TEST(PointerWatcher, WithoutTheWindowOnlyTheBeliefsChange) {
    Watch w;
    w.window.present = false;
    w.revealed = true;
    w.at(150, 150);
    w.state.quick_access_click_away.set(true);
    w.cycle();
    w.at(1000, 1000, true);
    EXPECT_EQ(w.cycle(), Calls{});
    EXPECT_EQ(w.click_aways, 1);  // the page still hears of it
}

TEST(PointerWatcher, TheLoopLooksEveryFiftyMilliseconds) {
    Watch w;
    fakes::FakeClock clock;
    std::stop_source stop;
    clock.on_sleep = [&] {
        if (clock.sleeps.size() == 3) stop.request_stop();
    };
    w.revealed = true;
    w.at(150, 150);
    pivra::screen::watch_pointer_loop(w.watcher, clock, stop.get_token());
    EXPECT_EQ(clock.sleeps, (std::vector<std::chrono::nanoseconds>(3, std::chrono::milliseconds(50))));
    EXPECT_EQ(w.pointer.reads, 3);  // a cycle after each pause, the first one included
}

}  // namespace
