#include "lib/window_commands.hpp"

#include "windows_taskbar/window_image_cache.hpp"

namespace pivra {

std::optional<platform::WindowFacts> first_visible_window(platform::WindowSystem& windows, std::uint32_t pid) {
    if (pid == 0) return std::nullopt;
    for (platform::WindowFacts& window : windows.client_windows())
        if (window.visible && window.pid == pid) return std::move(window);
    return std::nullopt;
}

void force_foreground_window(platform::WindowSystem& windows, platform::WindowActions& actions,
                             platform::WindowHandle window) {
    if (window == 0) return;
    const auto front = windows.foreground_window();
    if (front && front->handle == window) return;
    // Whether it is minimized decides whether it must be shown again; a handle that is no listed
    // window is asked all the same (the request does nothing to a stale one).
    bool minimized = false;
    for (const platform::WindowFacts& facts : windows.client_windows()) {
        if (facts.handle == window) {
            minimized = facts.minimized;
            break;
        }
    }
    actions.activate(window, minimized);
}

Outcome focus_window(platform::WindowSystem& windows, platform::WindowActions& actions, std::uint32_t pid) {
    if (auto window = first_visible_window(windows, pid)) force_foreground_window(windows, actions, window->handle);
    return success();
}

Outcome focus_window_by_handle(platform::WindowSystem& windows, platform::WindowActions& actions,
                               platform::WindowHandle window) {
    force_foreground_window(windows, actions, window);
    return success();
}

Outcome close_window(platform::WindowSystem& windows, platform::WindowActions& actions, std::uint32_t pid) {
    const auto window = first_visible_window(windows, pid);
    if (!window) return failure(kWindowNotFound);
    actions.close(window->handle);
    return success();
}

Outcome close_window_by_handle(platform::WindowActions& actions, platform::WindowHandle window) {
    windows_taskbar::forget_window_image(window);
    actions.close(window);
    return success();
}

Outcome get_cursor_position(platform::Pointer& pointer) {
    const auto state = pointer.read();
    if (!state) return failure(kCursorPositionFailed);
    return success(common::Json::array({state->x, state->y}));
}

}  // namespace pivra
