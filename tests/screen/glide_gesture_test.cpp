#include "screen/glide_gesture.hpp"

#include <gtest/gtest.h>

#include <stop_token>

#include "fakes/fake_window_system.hpp"
#include "screen/fakes.hpp"

namespace {

using pivra::screen::GlideGesture;

struct Look {
    int x;
    int y;
    bool alt;
};

// The directions a sequence of looks gives ("" for a look that gives none); "?" is an unreadable
// pointer.
std::vector<std::string> directions(const std::vector<Look>& looks) {
    GlideGesture gesture;
    std::vector<std::string> out;
    for (const Look& look : looks) {
        std::optional<platform::PointerState> state;
        if (look.x >= 0) state = platform::PointerState{look.x, look.y, false, look.alt};
        auto direction = gesture.step(state);
        out.emplace_back(direction ? *direction : "");
    }
    return out;
}

TEST(GlideGesture, AHorizontalSwipeWithAltHeldIsRecognisedPastItsThreshold) {
    using V = std::vector<std::string>;
    EXPECT_EQ(directions({{500, 500, true}, {680, 500, true}}), (V{"", ""})) << "180 pixels is not enough";
    EXPECT_EQ(directions({{500, 500, true}, {681, 500, true}}), (V{"", "right"}));
    EXPECT_EQ(directions({{500, 500, true}, {100, 500, true}, {0, 500, true}}), (V{"", "left", ""}))
        << "one left swipe, then the gesture starts over where it is";
    EXPECT_EQ(directions({{500, 500, true}, {650, 500, true}, {650, 500, false}, {650, 500, true}, {800, 500, true}}),
              (V{"", "", "", "", ""}))
        << "releasing Alt restarts the count from the cursor's new place";
    EXPECT_EQ(directions({{500, 500, true}, {500, 800, true}, {500, 200, true}}), (V{"", "", ""})) << "vertical";
    EXPECT_EQ(directions({{500, 500, true}, {-1, 0, true}, {700, 500, true}}), (V{"", "", "right"}))
        << "an unreadable pointer neither arms nor disarms";
    EXPECT_EQ(directions({{500, 500, false}, {900, 500, false}}), (V{"", ""})) << "no Alt";
}

TEST(GlideGesture, TheWatcherLooksEvery30MillisecondsAndRestsASecondAfterASwipe) {
    overlay_fakes::FakePointer pointer;
    fakes::FakeClock clock;
    std::stop_source stop;
    std::vector<std::string> sent;
    const std::vector<int> xs{500, 700, 700, 700};
    std::size_t look = 0;
    pointer.state = platform::PointerState{xs[0], 0, false, true};
    clock.on_sleep = [&] {
        if (++look < xs.size())
            pointer.state->x = xs[look];
        else
            stop.request_stop();
    };
    pivra::screen::watch_glide_gesture_loop(
        pointer, clock, [&](std::string_view d) { sent.emplace_back(d); }, stop.get_token());
    EXPECT_EQ(sent, std::vector<std::string>{"right"});
    EXPECT_EQ(pointer.waits, 2) << "it waits for Alt before the first look and after the swipe, not while armed";
    using std::chrono::milliseconds;
    EXPECT_EQ(clock.sleeps, (std::vector<std::chrono::nanoseconds>{milliseconds(30), milliseconds(1000),
                                                                   milliseconds(30), milliseconds(30)}));
}

}  // namespace
