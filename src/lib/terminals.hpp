#pragma once
// Terminal emulators: windows where a synthetic Control+C interrupts the running program and a line
// break typed as Enter runs what was typed, so the program sends them neither.

#include <string_view>

#include "platform/window_system.hpp"

namespace pivra {

// Whether the window's class (any case) is that of a terminal emulator.
bool is_terminal_class(std::string_view class_name);

// Whether the window is a terminal emulator's; the desktop never is.
bool is_terminal_window(const platform::WindowFacts& window);

}  // namespace pivra
