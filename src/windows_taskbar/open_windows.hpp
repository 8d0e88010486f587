#pragma once
// The user-visible application windows, topmost first: what the note binding menu offers and what
// focusing a window by title or process searches.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "platform/window_system.hpp"

namespace windows_taskbar {

// Shell windows that are never listed, by lower-cased class name.
inline constexpr std::array<std::string_view, 5> IGNORED_WINDOW_CLASSES = {
    "shell_traywnd", "progman", "workerw", "shell_secondarytraywnd",
    "windows.internal.compositewindow.destinationwindow"};

// Processes whose windows are never listed, by lower-cased name; of the file explorer only its
// folder windows are listed.
inline constexpr std::array<std::string_view, 5> IGNORED_PROCESS_NAMES = {
    "lockapp.exe", "searchhost.exe", "textinputhost.exe", "shellexperiencehost.exe", "explorer.exe"};

struct OpenWindowEntry {
    std::string process;  // "Unknown" when the process cannot be asked
    std::string title;    // never empty
    std::uint32_t pid = 0;
    std::uint64_t hwnd = 0;
    std::string path;  // empty when the process cannot be asked
    bool operator==(const OpenWindowEntry&) const = default;
};

common::Json to_json(const OpenWindowEntry& entry);

// Appends an entry for the window when it is one the user sees as an application window of
// another program.
void collect_open_window(const platform::WindowFacts& window, platform::WindowSystem& windows,
                         std::string_view own_executable_name, std::vector<OpenWindowEntry>& list);

// The listed windows, topmost first; drops the cached images of windows no longer listed.
std::vector<OpenWindowEntry> list_open_windows(platform::WindowSystem& windows);

// The command: no arguments, never fails.
common::Json get_open_windows(platform::WindowSystem& windows);

}  // namespace windows_taskbar
