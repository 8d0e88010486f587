#include "screen/window_fit.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <stop_token>

#include "fakes/fake_window_system.hpp"
#include "screen/fakes.hpp"

namespace {

using namespace std::chrono_literals;
using overlay_fakes::FakeFitWindow;
using overlay_fakes::FakeGeometry;
using overlay_fakes::FakeMonitors;
using pivra::screen::FitContext;
using pivra::screen::InteractionState;
using pivra::screen::ScreenMetrics;
using pivra::screen::WindowState;
using platform::WindowRect;

constexpr WindowRect kMonitor{0, 0, 1920, 1080};

// One fit over the fake screen, its log lines and what it slept.
struct Fit {
    FakeFitWindow window;
    FakeMonitors monitors;
    FakeGeometry geometry;
    InteractionState state;
    fakes::FakeClock clock;
    std::vector<std::string> lines;
    FitContext context{window, monitors, geometry,
                       &state, clock,    [this](std::string_view l) { lines.emplace_back(l); }};

    std::vector<long> slept_ms() const {
        std::vector<long> ms;
        for (auto d : clock.sleeps)
            ms.push_back(static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()));
        return ms;
    }
};

TEST(WindowFit, AWindowInPlaceConvergesOnTheFirstAttemptWithoutALine) {
    Fit fit;
    fit.geometry.rect = kMonitor;
    const auto outcome = pivra::screen::fit_main_window(fit.context);
    EXPECT_TRUE(outcome.verified);
    EXPECT_EQ(outcome.drift, 0);
    EXPECT_TRUE(fit.lines.empty());
    EXPECT_TRUE(fit.clock.sleeps.empty());
    EXPECT_EQ(fit.state.window_state.get(), (WindowState{1.0, 0, 0, 1920, 1080, true}));
    // Placed on the screen and in the shell's own idea of the window alike.
    EXPECT_EQ(fit.geometry.moves, std::vector<WindowRect>{kMonitor});
    EXPECT_EQ(fit.window.placed, std::vector<WindowRect>{kMonitor});
}

TEST(WindowFit, AWindowThatArrivesLateIsRetriedWithGrowingPauses) {
    Fit fit;
    fit.geometry.moves_until_placed = 2;  // lands on the third attempt
    const auto outcome = pivra::screen::fit_main_window(fit.context);
    EXPECT_TRUE(outcome.verified);
    EXPECT_EQ(fit.lines, (std::vector<std::string>{"[window_fit] attempt 1 unverified (drift 1120px)",
                                                   "[window_fit] attempt 2 unverified (drift 1120px)",
                                                   "[window_fit] converged on attempt 3 (drift 0px)"}));
    EXPECT_EQ(fit.slept_ms(), (std::vector<long>{150, 300}));
}

TEST(WindowFit, AnUnreadableWindowUsesEveryAttemptAndStoresNothing) {
    Fit fit;
    fit.geometry.readable = false;
    const auto outcome = pivra::screen::fit_main_window(fit.context);
    EXPECT_FALSE(outcome.verified);
    EXPECT_EQ(outcome.drift, 2147483647);
    EXPECT_EQ(outcome.metrics.physical_width, 1920u);  // the last attempt's target
    ASSERT_EQ(fit.lines.size(), 9u);
    EXPECT_EQ(fit.lines[0], "[window_fit] attempt 1 unverified (drift 2147483647px)");
    EXPECT_EQ(fit.lines[7], "[window_fit] attempt 8 unverified (drift 2147483647px)");
    EXPECT_EQ(fit.lines[8], "[window_fit] no convergence after 8 attempts \xE2\x80\x94 maximizing as fallback");
    EXPECT_EQ(fit.slept_ms(), (std::vector<long>{150, 300, 600, 1000, 1500, 2000, 2000}));
    EXPECT_FALSE(fit.state.window_state.get().valid);
}

TEST(WindowFit, NoWindowAtAllGivesTheDefaultOutcomeAfterEveryPause) {
    Fit fit;
    fit.window.exists = false;
    const auto outcome = pivra::screen::fit_main_window(fit.context);
    EXPECT_FALSE(outcome.verified);
    EXPECT_EQ(outcome.drift, 2147483647);
    EXPECT_EQ(pivra::screen::to_json(outcome.metrics),
              pivra::screen::to_json(ScreenMetrics{0, 0, 1920, 1080, 1.0, 1920, 1080}));
    const auto slept = fit.slept_ms();
    EXPECT_EQ(std::accumulate(slept.begin(), slept.end(), 0L), 7550);
    EXPECT_EQ(fit.lines, std::vector<std::string>{
                             "[window_fit] no convergence after 8 attempts \xE2\x80\x94 maximizing as fallback"});
    EXPECT_FALSE(fit.state.window_state.get().valid);
}

TEST(WindowFit, AVisibleWindowThatNeverFitsGetsTheWorkAreaAndKeepsTheLastDrift) {
    Fit fit;
    fit.window.visible = true;
    // Something keeps the window 30 pixels lower than asked, every time.
    fit.geometry.lands = [](WindowRect r) { return WindowRect{r.x, r.y + 30, r.width, r.height}; };
    const auto outcome = pivra::screen::fit_main_window(fit.context);
    EXPECT_FALSE(outcome.verified);
    EXPECT_EQ(outcome.drift, 30);
    // The fall-back asked for the work area (the monitor less its panel) and stored where the
    // window really went.
    EXPECT_EQ(fit.geometry.moves.back(), (WindowRect{0, 0, 1920, 1040}));
    EXPECT_EQ(outcome.metrics.physical_y, 30);
    EXPECT_EQ(outcome.metrics.physical_height, 1040u);
    EXPECT_EQ(fit.state.window_state.get(), (WindowState{1.0, 0, 30, 1920, 1040, true}));
}

TEST(WindowFit, AHiddenWindowIsNotMaximized) {
    Fit fit;
    fit.geometry.lands = [](WindowRect r) { return WindowRect{r.x, r.y + 30, r.width, r.height}; };
    pivra::screen::fit_main_window(fit.context);
    EXPECT_EQ(fit.geometry.moves.size(), 8u);
    EXPECT_EQ(fit.geometry.moves.back(), kMonitor);
}

TEST(WindowFit, DriftOfTwoIsInPlaceAndThreeIsNot) {
    for (int off : {2, 3}) {
        Fit fit;
        fit.geometry.lands = [off](WindowRect r) { return WindowRect{r.x, r.y, r.width - off, r.height}; };
        const auto outcome = pivra::screen::fit_main_window(fit.context);
        EXPECT_EQ(outcome.verified, off == 2) << off;
        EXPECT_EQ(outcome.drift, off);
    }
}

TEST(WindowFit, TheTargetIsTheMonitorTheWindowStandsOn) {
    const platform::Monitor left{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true};
    const platform::Monitor right{{1920, 0, 2560, 1440}, {1920, 0, 2560, 1400}, false};
    const platform::Monitor sliver{{0, 0, 1, 1}, {0, 0, 1, 1}, true};
    struct Case {
        const char* name;
        std::vector<platform::Monitor> monitors;
        std::optional<WindowRect> window;
        WindowRect target;
    } cases[] = {
        {"mostly on the right one", {left, right}, WindowRect{1800, 100, 800, 600}, right.rect},
        {"mostly on the left one", {left, right}, WindowRect{1500, 100, 800, 600}, left.rect},
        {"on neither: the nearest", {left, right}, WindowRect{5000, 100, 10, 10}, right.rect},
        {"a monitor 1 pixel wide", {sliver}, WindowRect{0, 0, 10, 10}, WindowRect{0, 0, 1, 1}},
        {"no monitor: the screen", {}, WindowRect{300, 300, 10, 10}, WindowRect{0, 0, 1920, 1080}},
        {"no rectangle: the screen", {left, right}, std::nullopt, WindowRect{0, 0, 1920, 1080}},
    };
    for (const auto& c : cases) {
        FakeMonitors monitors;
        monitors.list = c.monitors;
        EXPECT_EQ(pivra::screen::fit_target(monitors, c.window), c.target) << c.name;
    }
    FakeMonitors nothing;
    nothing.list.clear();
    nothing.whole_screen.reset();
    EXPECT_EQ(pivra::screen::fit_target(nothing, std::nullopt), (WindowRect{0, 0, 1, 1}));
}

TEST(WindowFit, TheScaleFactorIsNeverBelowOneTenth) {
    struct Case {
        std::optional<double> reported;
        double used;
    } cases[] = {{2.0, 2.0}, {0.05, 0.1}, {std::nan(""), 0.1}, {std::nullopt, 1.0}};
    for (const auto& c : cases) {
        Fit fit;
        fit.window.scale = c.reported;
        const auto metrics = pivra::screen::apply_overlay_fit(fit.context, fit.window.handle);
        EXPECT_EQ(metrics.scale_factor, c.used);
        EXPECT_DOUBLE_EQ(metrics.logical_width, 1920 / c.used);
    }
}

TEST(WindowFit, FitAndCacheAnswersTheMetricsOrWhyNot) {
    Fit fit;
    auto placed = pivra::screen::fit_and_cache(fit.context);
    ASSERT_TRUE(std::holds_alternative<ScreenMetrics>(placed));
    EXPECT_EQ(std::get<ScreenMetrics>(placed).physical_width, 1920u);
    EXPECT_TRUE(fit.state.window_state.get().valid);

    Fit unreadable;
    unreadable.geometry.readable = false;
    auto failed = pivra::screen::fit_and_cache(unreadable.context);
    EXPECT_EQ(std::get<std::string>(failed), "WINDOW_FIT_UNVERIFIED: drift 2147483647px");
    EXPECT_EQ(unreadable.lines, std::vector<std::string>{"[window_fit] fit_and_cache unverified (drift 2147483647px)"});
    EXPECT_FALSE(unreadable.state.window_state.get().valid);

    Fit absent;
    absent.window.exists = false;
    EXPECT_EQ(std::get<std::string>(pivra::screen::fit_and_cache(absent.context)), "Main window not found");
}

TEST(WindowFitGuardian, RefitsOnlyAWindowThatDriftedAndIsNotMinimized) {
    Fit in_place;
    in_place.geometry.rect = {0, 0, 1918, 1080};  // 2 pixels off: in place
    pivra::screen::check_window_fit(in_place.context);
    EXPECT_TRUE(in_place.geometry.moves.empty());
    EXPECT_TRUE(in_place.lines.empty());

    Fit minimized;
    minimized.geometry.iconic = true;
    pivra::screen::check_window_fit(minimized.context);
    EXPECT_TRUE(minimized.geometry.moves.empty());

    Fit drifted;
    drifted.geometry.rect = {0, 0, 1917, 1080};
    pivra::screen::check_window_fit(drifted.context);
    EXPECT_EQ(drifted.lines,
              (std::vector<std::string>{"[window_fit] guardian detected drift 3px \xE2\x80\x94 refitting",
                                        "[window_fit] guardian refit verified=true drift=0px"}));

    Fit unreadable;
    unreadable.geometry.readable = false;
    pivra::screen::check_window_fit(unreadable.context);
    EXPECT_EQ(unreadable.lines.front(), "[window_fit] guardian detected drift -1px \xE2\x80\x94 refitting");
    EXPECT_EQ(unreadable.lines.back(), "[window_fit] guardian refit verified=false drift=-1px");
}

TEST(WindowFitGuardian, ChecksEveryFiveSecondsStartingFiveSecondsIn) {
    Fit fit;
    std::stop_source stop;
    std::vector<std::size_t> moves_at_sleep;
    fit.clock.on_sleep = [&] {
        moves_at_sleep.push_back(fit.geometry.moves.size());
        fit.geometry.rect = {7, 0, 1920, 1080};  // drifts again while the guardian sleeps
        if (fit.clock.sleeps.size() == 3) stop.request_stop();
    };
    pivra::screen::guard_window_fit(fit.context, stop.get_token());
    EXPECT_EQ(fit.slept_ms(), (std::vector<long>{5000, 5000, 5000}));
    EXPECT_EQ(moves_at_sleep, (std::vector<std::size_t>{0, 1, 2}));
}

}  // namespace
