#pragma once
// The capture-combination watcher in the running program, and what it shares with the command
// that grabs the selected text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keys.hpp"
#include "platform/window_system.hpp"
#include "shell/app.hpp"

namespace pivra {

// Formats beyond this many bytes in all are not saved; only the clipboard's text is put back.
inline constexpr std::size_t kClipboardSaveCap = 32u << 20;

// Terminal emulators by the class of their window (any case).
bool is_terminal_class(std::string_view class_name);

// Nothing unless a terminal is in front. Then the text its process selected, read from the primary
// selection when that process owns it, else "": a terminal gets no synthetic Ctrl+C.
std::optional<std::string> selection_of_terminal_in_front(shell::App& app, platform::WindowSystem& windows,
                                                          platform::ClipboardChanges& selections);

// grab_selected_text's copy, on the calling thread (not the main thread, whose clipboard reads it
// waits for).
std::string grab_selected_text_now(shell::App& app);

// Starts the watcher's thread; throws std::system_error when it cannot start.
void start_capture_watcher(shell::App& app);

}  // namespace pivra
