#include "windows_taskbar/thumbnails.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <system_error>

namespace windows_taskbar {

using shell::failure;
using shell::success;

namespace {

struct ThumbnailMap {
    std::mutex mutex;
    // Made by the first registration; until then unregistering finds nothing.
    std::optional<std::map<platform::WindowHandle, platform::Thumbnails::Id>> thumbnails;
};

ThumbnailMap DWM_THUMBNAILS;

std::string text(std::string_view prefix, const std::string& reason) { return std::string(prefix) + reason; }

}  // namespace

shell::Outcome register_dwm_thumbnail(platform::Thumbnails& thumbnails, platform::WindowHandle source,
                                      platform::WindowHandle destination) {
    const platform::Thumbnails::Made made = thumbnails.create(source, destination);
    if (!made.error.empty()) return failure(text(kRegisterFailed, made.error));

    std::optional<platform::Thumbnails::Id> earlier;
    try {
        std::unique_lock lock(DWM_THUMBNAILS.mutex);
        auto& map = DWM_THUMBNAILS.thumbnails;
        if (!map) map.emplace();
        if (auto it = map->find(source); it != map->end()) earlier = it->second;
        map->insert_or_assign(source, made.id);
    } catch (const std::system_error& e) {
        (void)thumbnails.remove(made.id);
        return failure(text(kMapLockFailed, e.what()));
    }
    if (earlier) (void)thumbnails.remove(*earlier);

    if (const common::Failure error = thumbnails.place(made.id, kThumbnailRect))
        return failure(text(kUpdateFailed, *error));
    return success(true);
}

shell::Outcome unregister_dwm_thumbnail(platform::Thumbnails& thumbnails, platform::WindowHandle source) {
    std::unique_lock lock(DWM_THUMBNAILS.mutex, std::defer_lock);
    try {
        lock.lock();
    } catch (const std::system_error&) {
        return success(false);
    }
    auto& map = DWM_THUMBNAILS.thumbnails;
    if (!map) return success(false);
    const auto it = map->find(source);
    if (it == map->end()) return success(false);
    const platform::Thumbnails::Id id = it->second;
    map->erase(it);
    if (const common::Failure error = thumbnails.remove(id)) return failure(text(kUnregisterFailed, *error));
    return success(true);
}

}  // namespace windows_taskbar
