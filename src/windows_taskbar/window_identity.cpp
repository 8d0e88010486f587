#include "windows_taskbar/window_identity.hpp"

#include <string_view>

#include "common/text.hpp"

namespace windows_taskbar {

namespace {

constexpr std::string_view kDesktopSuffix = ".desktop";

std::string_view without_suffix(std::string_view id) {
    return id.ends_with(kDesktopSuffix) ? id.substr(0, id.size() - kDesktopSuffix.size()) : id;
}

// The installed entry a hint names exactly, with or without its ".desktop".
const platform::AppEntry* named(std::string_view hint, const std::vector<platform::AppEntry>& installed) {
    if (hint.empty()) return nullptr;
    for (const auto& entry : installed)
        if (without_suffix(entry.id) == without_suffix(hint)) return &entry;
    return nullptr;
}

// Class names are written in whatever case their toolkit chose ("Gnome-calculator").
bool same_name(std::string_view a, std::string_view b) {
    return !a.empty() && common::ascii_lower(a) == common::ascii_lower(b);
}

}  // namespace

std::optional<std::string> application_id(const platform::ApplicationHints& hints,
                                          const std::vector<platform::AppEntry>& installed) {
    // The BAMF hint is the entry's file; its id is the file's name.
    std::string_view bamf = hints.bamf_desktop_file;
    if (const auto slash = bamf.rfind('/'); slash != std::string_view::npos) bamf.remove_prefix(slash + 1);
    for (std::string_view hint :
         {std::string_view(hints.gtk_application_id), std::string_view(hints.kde_desktop_file), bamf})
        if (const auto* entry = named(hint, installed)) return entry->id;

    for (const std::string* name : {&hints.class_name, &hints.class_instance}) {
        for (const auto& entry : installed)
            if (same_name(entry.startup_wm_class, *name)) return entry.id;
    }
    for (const std::string* name : {&hints.class_name, &hints.class_instance}) {
        for (const auto& entry : installed)
            if (same_name(without_suffix(entry.id), *name)) return entry.id;
    }
    return std::nullopt;
}

common::Json diagnose_app_entry(platform::WindowHandle handle, platform::WindowSystem& windows,
                                platform::AppCatalogue& catalogue) {
    common::Json identity = {{"hwnd", handle},
                             {"pid", 0},
                             {"process_path", nullptr},
                             {"app_user_model_id", nullptr},
                             {"package_family", nullptr}};
    const auto facts = windows.window(handle);
    if (!facts) return identity;
    identity["pid"] = facts->pid;
    if (facts->pid != 0 && !facts->desktop) {
        const auto image = windows.process_image(*facts);
        if (!image.path.empty()) identity["process_path"] = image.path;
    }
    if (const auto id = application_id(windows.application_hints(handle), *catalogue.entries()))
        identity["app_user_model_id"] = *id;
    return identity;
}

}  // namespace windows_taskbar
