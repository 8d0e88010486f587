#include "lib/window_commands.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_window_system.hpp"
#include "windows_taskbar/window_image_cache.hpp"

namespace shell {
inline bool operator==(const Outcome& a, const Outcome& b) { return a.ok == b.ok && a.value == b.value; }
}  // namespace shell

namespace pivra {
namespace {

class RecordingActions final : public platform::WindowActions {
public:
    void activate(platform::WindowHandle window, bool minimized) override {
        calls.push_back("activate " + std::to_string(window) + (minimized ? " minimized" : ""));
    }
    void close(platform::WindowHandle window) override { calls.push_back("close " + std::to_string(window)); }
    std::vector<std::string> calls;
};

class FixedPointer final : public platform::Pointer {
public:
    std::optional<platform::PointerState> state;
    std::optional<platform::PointerState> read() override { return state; }
    void wait_until_alt_held() override {}
};

platform::WindowFacts window(platform::WindowHandle handle, std::uint32_t pid, bool visible = true,
                             bool minimized = false) {
    platform::WindowFacts facts;
    facts.handle = handle;
    facts.pid = pid;
    facts.visible = visible;
    facts.minimized = minimized;
    return facts;
}

struct Desk {
    fakes::FakeWindowSystem windows;
    RecordingActions actions;
};

TEST(FocusWindow, TopmostVisibleWindowOfTheProcess) {
    struct Case {
        const char* name;
        std::vector<platform::WindowFacts> listed;
        std::optional<platform::WindowHandle> front;
        std::uint32_t pid;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"topmost of two", {window(7, 100), window(8, 100)}, 9, 100, {"activate 7"}},
        {"hidden skipped", {window(7, 100, false), window(8, 100)}, 9, 100, {"activate 8"}},
        {"minimized comes back", {window(7, 100, true, true)}, 9, 100, {"activate 7 minimized"}},
        {"already active: no request", {window(7, 100)}, 7, 100, {}},
        {"only hidden windows", {window(7, 100, false)}, 9, 100, {}},
        {"process gone", {window(7, 100)}, 9, 555, {}},
        {"pid 0 matches nothing", {window(7, 0)}, 9, 0, {}},
    };
    for (const Case& c : cases) {
        Desk desk;
        desk.windows.windows = c.listed;
        if (c.front) desk.windows.foreground = window(*c.front, 1);
        EXPECT_EQ(focus_window(desk.windows, desk.actions, c.pid), success()) << c.name;
        EXPECT_EQ(desk.actions.calls, c.calls) << c.name;
    }
}

TEST(FocusWindow, ByHandle) {
    Desk desk;
    desk.windows.windows = {window(7, 100, true, true)};
    desk.windows.foreground = window(9, 1);
    focus_window_by_handle(desk.windows, desk.actions, 0);
    focus_window_by_handle(desk.windows, desk.actions, 9);           // already active
    focus_window_by_handle(desk.windows, desk.actions, 7);           // minimized
    focus_window_by_handle(desk.windows, desk.actions, 0xdead0001);  // stale: asked, harmless
    EXPECT_EQ(desk.actions.calls, (std::vector<std::string>{"activate 7 minimized", "activate 3735879681"}));
}

TEST(CloseWindow, TopmostOnlyAndErrors) {
    Desk desk;
    desk.windows.windows = {window(7, 100, false), window(8, 100), window(9, 100)};
    EXPECT_EQ(close_window(desk.windows, desk.actions, 100), success());
    EXPECT_EQ(close_window(desk.windows, desk.actions, 555), failure("Window not found"));
    EXPECT_EQ(close_window(desk.windows, desk.actions, 0), failure("Window not found"));
    EXPECT_EQ(desk.actions.calls, (std::vector<std::string>{"close 8"}));
}

TEST(CloseWindow, ByHandleForgetsThePictureEvenWhenTheWindowStays) {
    RecordingActions actions;
    windows_taskbar::cache_window_image(77, "data:image/jpeg;base64,AA==");
    EXPECT_EQ(close_window_by_handle(actions, 77), success());
    EXPECT_FALSE(windows_taskbar::cached_window_image(77));
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"close 77"}));
}

TEST(CursorPosition, ArrayOrError) {
    FixedPointer pointer;
    EXPECT_EQ(get_cursor_position(pointer), failure("Failed to get cursor position"));
    pointer.state = platform::PointerState{-1280, 400};
    const Outcome outcome = get_cursor_position(pointer);
    EXPECT_EQ(common::dump_json(outcome.value), "[-1280,400]");
}

}  // namespace
}  // namespace pivra
