#pragma once
// What identifies the application behind a window: its process and its installed entry.

#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "platform/apps.hpp"
#include "platform/window_system.hpp"

namespace windows_taskbar {

// The id of the installed entry a window belongs to: the entry the window names itself (its
// application id, then the KDE and BAMF desktop-file hints), else the entry whose StartupWMClass,
// else whose id, is the window's class or instance name. Nothing when none matches.
std::optional<std::string> application_id(const platform::ApplicationHints& hints,
                                          const std::vector<platform::AppEntry>& installed);

// `diagnose_app_entry` (hwnd): {hwnd, pid, process_path, app_user_model_id, package_family}. A
// handle that names no window gives pid 0 and nulls; it does not fail.
common::Json diagnose_app_entry(platform::WindowHandle handle, platform::WindowSystem& windows,
                                platform::AppCatalogue& catalogue);

}  // namespace windows_taskbar
