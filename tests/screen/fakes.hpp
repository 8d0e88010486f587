#pragma once
// A screen that the overlay's tests script in a few lines: monitors, a window that lands where it
// is moved (or only after some moves, or never readable), the shell's view of it, and a pointer.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/monitors.hpp"
#include "platform/pointer.hpp"
#include "platform/window_geometry.hpp"
#include "screen/pointer_watcher.hpp"
#include "screen/window_fit.hpp"

namespace overlay_fakes {

using platform::WindowRect;

class FakeMonitors final : public platform::Monitors {
public:
    // One monitor with a panel of 40 pixels at its bottom.
    std::vector<platform::Monitor> list;
    std::optional<WindowRect> whole_screen = WindowRect{0, 0, 1920, 1080};

    FakeMonitors() { list.push_back({{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}); }

    std::vector<platform::Monitor> monitors() override { return list; }
    std::optional<WindowRect> screen() override { return whole_screen; }
};

// One window on the screen. A move lands once `moves_until_placed` moves have been made (0: the
// first one lands); before that the window stays where it was.
class FakeGeometry final : public platform::WindowGeometry {
public:
    WindowRect rect{0, 0, 800, 600};
    bool readable = true;
    bool iconic = false;
    int moves_until_placed = 0;
    std::vector<WindowRect> moves;
    // Where a landed move really puts the window (a window manager may shift it).
    std::function<WindowRect(WindowRect)> lands = [](WindowRect r) { return r; };

    std::optional<WindowRect> outer_rect(platform::WindowHandle) override {
        if (!readable) return std::nullopt;
        return rect;
    }
    bool move_resize(platform::WindowHandle, const WindowRect& to) override {
        moves.push_back(to);
        if (static_cast<int>(moves.size()) > moves_until_placed) rect = lands(to);
        return true;
    }
    bool is_iconic(platform::WindowHandle) override { return iconic; }
};

class FakeFitWindow final : public pivra::screen::FitWindow {
public:
    bool exists = true;
    platform::WindowHandle handle = 0x4200001;
    std::optional<double> scale = 1.0;
    bool visible = false;
    std::vector<WindowRect> placed;  // what the shell was told

    std::optional<platform::WindowHandle> find() override {
        if (!exists) return std::nullopt;
        return handle;
    }
    std::optional<double> scale_factor() override { return scale; }
    bool is_visible() override { return visible; }
    void place(const WindowRect& rect) override { placed.push_back(rect); }
};

class FakePointer final : public platform::Pointer {
public:
    std::optional<platform::PointerState> state = platform::PointerState{};
    int reads = 0;
    int waits = 0;  // for Alt, which returns at once here
    std::optional<platform::PointerState> read() override {
        ++reads;
        return state;
    }
    void wait_until_alt_held() override { ++waits; }
};

// Records what the pointer watcher asked of the window, one word per call.
class FakeOverlayWindow final : public pivra::screen::OverlayWindow {
public:
    bool present = true;
    bool minimized = false;
    std::vector<std::string> calls;
    pivra::screen::InputShape shape;  // the last one set

    bool exists() override { return present; }
    bool is_minimized() override { return minimized; }
    void set_input(const pivra::screen::InputShape& to) override {
        shape = to;
        using Kind = pivra::screen::InputShape::Kind;
        calls.push_back(to.kind == Kind::everywhere ? "input everywhere"
                        : to.kind == Kind::nowhere  ? "input nowhere"
                                                    : "input zones");
    }
    void raise() override { calls.push_back("raise"); }
    void take_keyboard() override { calls.push_back("take keyboard"); }
    void give_back_keyboard() override { calls.push_back("give back keyboard"); }

    std::vector<std::string> take_calls() { return std::exchange(calls, {}); }
};

}  // namespace overlay_fakes
