#pragma once
// The capture-combination watcher in the running program, and what it shares with the command
// that grabs the selected text.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/keys.hpp"
#include "platform/window_system.hpp"
#include "shell/app.hpp"

namespace pivra {

// Formats beyond this many bytes in all are not saved; only the clipboard's text is put back.
inline constexpr std::size_t kClipboardSaveCap = 32u << 20;

// The selection of the window in front when it needs no key: the primary selection when that
// window's program owns it and it holds text; "" for a terminal that does not (a terminal gets no
// synthetic Ctrl+C). Nothing otherwise.
std::optional<std::string> selection_without_keys(shell::App& app, platform::WindowSystem& windows,
                                                  platform::ClipboardChanges& selections);

// grab_selected_text's copy, on the calling thread (not the main thread, whose clipboard reads it
// waits for).
std::string grab_selected_text_now(shell::App& app);

// Starts the watcher's thread; throws std::system_error when it cannot start.
void start_capture_watcher(shell::App& app);

}  // namespace pivra
