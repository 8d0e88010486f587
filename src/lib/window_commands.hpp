#pragma once
// Bringing another program's window to the front, asking it to close, and where the pointer is.

#include <cstdint>

#include "lib/outcome.hpp"
#include "platform/pointer.hpp"
#include "platform/window_actions.hpp"
#include "platform/window_system.hpp"

namespace pivra {

inline constexpr const char* kWindowNotFound = "Window not found";
inline constexpr const char* kCursorPositionFailed = "Failed to get cursor position";

// The process's topmost window that is shown or minimized; nothing for pid 0 (an unknown process).
std::optional<platform::WindowFacts> first_visible_window(platform::WindowSystem& windows, std::uint32_t pid);

// Makes the window the active one; nothing when it is already. A minimized window comes back; a
// maximized one stays maximized.
void force_foreground_window(platform::WindowSystem& windows, platform::WindowActions& actions,
                             platform::WindowHandle window);

Outcome focus_window(platform::WindowSystem& windows, platform::WindowActions& actions, std::uint32_t pid);
Outcome focus_window_by_handle(platform::WindowSystem& windows, platform::WindowActions& actions,
                               platform::WindowHandle window);
Outcome close_window(platform::WindowSystem& windows, platform::WindowActions& actions, std::uint32_t pid);
// Drops the window's cached picture first, whether or not the window then closes.
Outcome close_window_by_handle(platform::WindowActions& actions, platform::WindowHandle window);
// [x, y] in physical screen pixels.
Outcome get_cursor_position(platform::Pointer& pointer);

}  // namespace pivra
