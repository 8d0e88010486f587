#include "windows_taskbar/window_image_cache.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace windows_taskbar {

namespace {

struct WindowImageCache {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, std::string> images;
};

WindowImageCache& window_image_cache() {
    static WindowImageCache cache;
    return cache;
}

}  // namespace

void cache_window_image(std::uint64_t hwnd, std::string image) {
    auto& cache = window_image_cache();
    std::lock_guard lock(cache.mutex);
    cache.images.insert_or_assign(hwnd, std::move(image));
}

std::optional<std::string> cached_window_image(std::uint64_t hwnd) {
    auto& cache = window_image_cache();
    std::lock_guard lock(cache.mutex);
    auto it = cache.images.find(hwnd);
    if (it == cache.images.end()) return std::nullopt;
    return it->second;
}

void forget_window_image(std::uint64_t hwnd) {
    auto& cache = window_image_cache();
    std::lock_guard lock(cache.mutex);
    cache.images.erase(hwnd);
}

void prune_window_image_cache(const std::vector<std::uint64_t>& hwnds) {
    auto& cache = window_image_cache();
    std::lock_guard lock(cache.mutex);
    std::erase_if(cache.images,
                  [&](const auto& entry) { return std::find(hwnds.begin(), hwnds.end(), entry.first) == hwnds.end(); });
}

}  // namespace windows_taskbar
