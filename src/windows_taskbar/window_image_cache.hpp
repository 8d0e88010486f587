#pragma once
// The last picture captured of each window, for the whole process: the window capture falls back
// on it when a window cannot be captured (a minimized one). Every operation is safe from any thread
// and hands out copies.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace windows_taskbar {

// Stores the image data URL for the window, replacing any stored before.
void cache_window_image(std::uint64_t hwnd, std::string image);
std::optional<std::string> cached_window_image(std::uint64_t hwnd);
void forget_window_image(std::uint64_t hwnd);
// Drops the image of every window that is not in the list.
void prune_window_image_cache(const std::vector<std::uint64_t>& hwnds);

}  // namespace windows_taskbar
