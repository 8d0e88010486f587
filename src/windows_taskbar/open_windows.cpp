#include "windows_taskbar/open_windows.hpp"

#include <algorithm>

#include "common/text.hpp"
#include "windows_taskbar/window_image_cache.hpp"

namespace windows_taskbar {

namespace {

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_ignored_process(std::string_view lower_process, std::string_view lower_class) {
    if (!contains(IGNORED_PROCESS_NAMES, lower_process)) return false;
    // The file explorer's folder windows are application windows like any other.
    return !(lower_process == "explorer.exe" && (lower_class == "cabinetwclass" || lower_class == "cabinetwnd"));
}

}  // namespace

common::Json to_json(const OpenWindowEntry& entry) {
    return {
        {"process", entry.process}, {"title", entry.title}, {"pid", entry.pid},
        {"hwnd", entry.hwnd},       {"path", entry.path},
    };
}

void collect_open_window(const platform::WindowFacts& window, platform::WindowSystem& windows,
                         std::string_view own_executable_name, std::vector<OpenWindowEntry>& list) {
    if (!window.visible || window.cloaked || window.tool_window) return;
    if (window.owned && !window.app_window) return;
    if (window.title.empty()) return;

    const platform::ProcessImage image = windows.process_image(window);
    const std::string lower_class = common::ascii_lower(window.class_name);
    if (contains(IGNORED_WINDOW_CLASSES, lower_class)) return;
    if (is_ignored_process(common::ascii_lower(image.name), lower_class)) return;
    // Our own windows, by the exact name of our executable.
    if (image.name == own_executable_name) return;

    list.push_back({image.name, window.title, window.pid, window.handle, image.path});
}

std::vector<OpenWindowEntry> list_open_windows(platform::WindowSystem& windows) {
    const std::string own_name = windows.own_process().executable_name;
    std::vector<OpenWindowEntry> list;
    for (const auto& window : windows.client_windows()) collect_open_window(window, windows, own_name, list);

    std::vector<std::uint64_t> handles;
    handles.reserve(list.size());
    for (const auto& entry : list) handles.push_back(entry.hwnd);
    prune_window_image_cache(handles);
    return list;
}

common::Json get_open_windows(platform::WindowSystem& windows) {
    common::Json result = common::Json::array();
    for (const auto& entry : list_open_windows(windows)) result.push_back(to_json(entry));
    return result;
}

}  // namespace windows_taskbar
