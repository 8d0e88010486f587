#include "lib/overlay_commands.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fake_host.hpp"

namespace pivra {
namespace {

using common::Json;
using screen::WindowState;
using testing::FakeHost;
using testing::FakeWindow;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct PageReport {
    double scale_factor;
    double x;
    double y;
    std::optional<double> width;
    std::optional<double> height;
};

struct RealWindow {
    bool exists = true;
    bool on_screen = true;
    double scale = 1.0;
    shell::Rect rect{};
};

TEST(UpdateWindowState, KeepsTheReportOnlyWhenItAgreesWithTheWindow) {
    const WindowState before{3.0, 5, 6, 7, 8, false};
    struct Row {
        const char* what;
        RealWindow window;
        PageReport page;
        WindowState stored;
    };
    const Row rows[] = {
        {"within 2 pixels: the page's numbers, exactly",
         {true, true, 1.0, {100, 50, 1920, 1080}},
         {1.0, 100.5, 48.5, 1918.5, 1081},
         {1.0, 100.5, 48.5, 1918.5, 1081, true}},
        {"x off by 3: the real rectangle, sizes divided by the window's scale",
         {true, true, 2.0, {100, 50, 1920, 1080}},
         {2.0, 103, 50, 960, 540},
         {2.0, 100, 50, 960, 540, true}},
        {"y off by 3",
         {true, true, 1.0, {100, 50, 1920, 1080}},
         {1.0, 100, 53, 1920, 1080},
         {1.0, 100, 50, 1920, 1080, true}},
        {"width off by 3 logical pixels",
         {true, true, 2.0, {100, 50, 1920, 1080}},
         {2.0, 100, 50, 963, 540},
         {2.0, 100, 50, 960, 540, true}},
        {"height off by 3",
         {true, true, 1.0, {100, 50, 1920, 1080}},
         {1.0, 100, 50, 1920, 1077},
         {1.0, 100, 50, 1920, 1080, true}},
        {"sizes absent, real window larger than 2 pixels: the real rectangle",
         {true, true, 1.0, {100, 50, 1920, 1080}},
         {1.0, 100, 50, std::nullopt, std::nullopt},
         {1.0, 100, 50, 1920, 1080, true}},
        {"sizes absent, real window 2 by 2: agrees, sizes unchanged",
         {true, true, 1.0, {100, 50, 2, 2}},
         {1.0, 101, 50, std::nullopt, std::nullopt},
         {1.0, 101, 50, 7, 8, true}},
        {"sizes not above 0 are not stored",
         {true, true, 1.0, {0, 0, 0, 0}},
         {1.0, 0, 0, -1, 0},
         {1.0, 0, 0, 7, 8, true}},
        {"page scale 0 compares at 1.0",
         {true, true, 1.0, {0, 0, 800, 600}},
         {0.0, 0, 0, 801, 599},
         {1.0, 0, 0, 801, 599, true}},
        {"page scale NaN compares at 1.0",
         {true, true, 1.0, {0, 0, 800, 600}},
         {kNaN, 0, 0, 801, 599},
         {1.0, 0, 0, 801, 599, true}},
        {"page scale 0.05 compares at 1.0",
         {true, true, 1.0, {0, 0, 800, 600}},
         {0.05, 0, 0, 801, 599},
         {1.0, 0, 0, 801, 599, true}},
        {"window at 2.0, page at 1.0 with matching numbers: the window's scale with the page's sizes",
         {true, true, 2.0, {0, 0, 1600, 1200}},
         {1.0, 0, 0, 1601, 1199},
         {2.0, 0, 0, 1601, 1199, true}},
        {"window reports 0.05: the page's scale is stored",
         {true, true, 0.05, {0, 0, 1500, 900}},
         {1.5, 0, 0, 1000, 600},
         {1.5, 0, 0, 1000, 600, true}},
        {"window reports NaN: the page's scale is stored",
         {true, true, kNaN, {0, 0, 1500, 900}},
         {1.5, 0, 0, 1000, 600},
         {1.5, 0, 0, 1000, 600, true}},
        {"x NaN never agrees: the real rectangle",
         {true, true, 1.0, {10, 20, 300, 200}},
         {1.0, kNaN, 20, 300, 200},
         {1.0, 10, 20, 300, 200, true}},
        {"width infinite never agrees: the real rectangle",
         {true, true, 1.0, {10, 20, 300, 200}},
         {1.0, 10, 20, kInf, 200},
         {1.0, 10, 20, 300, 200, true}},
        {"no window: scale 1.0 and valid, nothing else", {false}, {2.0, 1, 2, 3, 4}, {1.0, 5, 6, 7, 8, true}},
        {"window not on the screen yet: its scale and valid, nothing else",
         {true, false, 2.0, {0, 0, 1920, 1080}},
         {2.0, 0, 0, 960, 540},
         {2.0, 5, 6, 7, 8, true}},
    };
    for (const Row& row : rows) {
        FakeWindow window;
        window.handle = row.window.on_screen ? 7 : 0;
        window.scale = row.window.scale;
        window.rect = row.window.rect;
        screen::InteractionState state;
        state.window_state.set(before);
        const PageReport& p = row.page;
        Outcome outcome = update_window_state(row.window.exists ? &window : nullptr, state, p.scale_factor, p.x, p.y,
                                              p.width, p.height);
        EXPECT_TRUE(outcome.ok) << row.what;
        EXPECT_EQ(outcome.value, Json()) << row.what;
        EXPECT_EQ(state.window_state.get(), row.stored) << row.what;
    }
}

TEST(GetScreenMetrics, ClampsTheScaleAndFallsBackForAnUnreadableWindow) {
    struct Row {
        const char* what;
        RealWindow window;
        const char* answer;
    };
    const Row rows[] = {
        {"scale 0.05 is raised to 0.1",
         {true, true, 0.05, {-1920, 0, 1920, 1080}},
         R"({"physical_x":-1920,"physical_y":0,"physical_width":1920,"physical_height":1080,"scale_factor":0.1,)"
         R"("logical_width":19200.0,"logical_height":10800.0})"},
        {"scale NaN is raised to 0.1",
         {true, true, kNaN, {0, 0, 100, 50}},
         R"({"physical_x":0,"physical_y":0,"physical_width":100,"physical_height":50,"scale_factor":0.1,)"
         R"("logical_width":1000.0,"logical_height":500.0})"},
        {"an infinite scale is not a JSON number: null",
         {true, true, kInf, {0, 0, 100, 50}},
         R"({"physical_x":0,"physical_y":0,"physical_width":100,"physical_height":50,"scale_factor":null,)"
         R"("logical_width":0.0,"logical_height":0.0})"},
        {"not on the screen: (0, 0) and 1920 by 1080",
         {true, false, 1.0, {5, 5, 10, 10}},
         R"({"physical_x":0,"physical_y":0,"physical_width":1920,"physical_height":1080,"scale_factor":1.0,)"
         R"("logical_width":1920.0,"logical_height":1080.0})"},
        {"no window", {false}, R"("Main window not found")"},
    };
    for (const Row& row : rows) {
        FakeWindow window;
        window.handle = row.window.on_screen ? 7 : 0;
        window.scale = row.window.scale;
        window.rect = row.window.rect;
        Outcome outcome = get_screen_metrics(row.window.exists ? &window : nullptr);
        EXPECT_EQ(outcome.ok, row.window.exists) << row.what;
        EXPECT_EQ(common::dump_json(outcome.value), row.answer) << row.what;
    }
}

TEST(ShowMainWindow, RevealsFirstAndLogsOnEveryCallThatFindsTheWindow) {
    FakeHost host;
    std::atomic<bool> revealed{false};
    const auto boot = std::chrono::steady_clock::time_point(std::chrono::hours(3));

    // No window: the flag is still set, and nothing else happens.
    EXPECT_TRUE(show_main_window(host, revealed, boot).ok);
    EXPECT_TRUE(revealed.load());
    EXPECT_TRUE(host.lines.empty());

    FakeWindow window;
    host.window = &window;
    host.clock = boot + std::chrono::milliseconds(2500) + std::chrono::microseconds(999);
    EXPECT_EQ(show_main_window(host, revealed, boot).value, Json());
    host.clock += std::chrono::milliseconds(40);
    show_main_window(host, revealed, boot);
    EXPECT_EQ(host.lines, (std::vector<std::string>{"[boot] window revealed by frontend at 2500ms",
                                                    "[boot] window revealed by frontend at 2540ms"}));
    EXPECT_EQ(window.shown, 2);
    EXPECT_EQ(window.focused, 0);
    EXPECT_FALSE(window.on_top.has_value());

    // Before setup has marked the boot instant there is nothing to count from.
    show_main_window(host, revealed, std::nullopt);
    EXPECT_EQ(window.shown, 3);
    EXPECT_EQ(host.lines.size(), 2u);
}

TEST(BringPivraToTop, LeavesTheWindowAloneUntilItIsRevealed) {
    FakeWindow window;
    std::atomic<bool> revealed{false};
    screen::RaiseHold hold;
    EXPECT_TRUE(bring_pivra_to_top(&window, revealed, hold).ok);
    EXPECT_EQ(window.shown + window.focused, 0);
    EXPECT_FALSE(window.on_top.has_value());

    revealed = true;
    window.on_top = true;  // already on top: raised and focused all the same
    EXPECT_EQ(bring_pivra_to_top(&window, revealed, hold).value, Json());
    EXPECT_EQ(window.on_top, true);
    EXPECT_GE(window.focused, 1);
    EXPECT_EQ(window.shown, 1);

    EXPECT_TRUE(bring_pivra_to_top(nullptr, revealed, hold).ok);

    // Held below a window of ours: left alone.
    auto held = hold.hold();
    window.shown = window.focused = 0;
    EXPECT_TRUE(bring_pivra_to_top(&window, revealed, hold).ok);
    EXPECT_EQ(window.shown + window.focused, 0);
}

TEST(InteractionState, StartsWithTheOverlaysInitialValues) {
    screen::InteractionState state;
    EXPECT_TRUE(state.zones.get().empty());
    EXPECT_EQ(state.window_state.get(), (WindowState{1.0, 0, 0, 0, 0, false}));
    EXPECT_EQ(state.mode.get(), screen::InteractionMode::floating);
    EXPECT_FALSE(state.quick_access_click_away.get());

    EXPECT_EQ(make_magic_shortcut_state()->get().keys, (std::vector<std::uint16_t>{2, 1}));
    voice::VoiceState voice;
    EXPECT_FALSE(voice.recording->get());
    EXPECT_FALSE(voice.paused->get());
    EXPECT_TRUE(voice.samples->with([](const voice::SampleBuffer& s) { return s.empty(); }));
    EXPECT_FALSE(voice.last_error->get().has_value());
    EXPECT_EQ(voice.recording_id->get(), 0u);
    EXPECT_EQ(voice.noise_floor->get(), 0.0f);
    EXPECT_EQ(voice.noise_floor_offset->get(), 0u);
}

TEST(BootInstant, TheFirstMarkWins) {
    BootInstant instant;
    EXPECT_FALSE(instant.get().has_value());
    const auto first = std::chrono::steady_clock::time_point(std::chrono::seconds(10));
    instant.mark(first);
    instant.mark(first + std::chrono::seconds(1));
    EXPECT_EQ(instant.get(), first);
}

}  // namespace
}  // namespace pivra
