#pragma once
// A desktop entry run the way a desktop runs it: read by GLib's desktop-entry loader and started by
// GIO's launcher. The program it names is a script that records the arguments it was started with.

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace desktop_launch {

// A program at `path` (its folders made) that writes "$0" and each argument, a line each, to the
// file that PIVRA_ARGV_RECORD names.
inline void write_recorder(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$PIVRA_ARGV_RECORD\"\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

struct Launched {
    bool loaded = false;            // GLib took the entry
    std::vector<std::string> argv;  // what the program got, its path first
};

// Loads the entry with GLib and, when it takes it, launches it with `uris`; the record is written to
// `record` (removed first) and waited for.
inline Launched launch(const std::filesystem::path& entry, const std::vector<std::string>& uris,
                       const std::filesystem::path& record) {
    Launched launched;
    std::filesystem::remove(record);
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    if (!info) return launched;
    launched.loaded = true;
    GList* list = nullptr;
    for (const auto& uri : uris) list = g_list_append(list, const_cast<char*>(uri.c_str()));
    setenv("PIVRA_ARGV_RECORD", record.c_str(), 1);
    const bool started = g_app_info_launch_uris(G_APP_INFO(info), list, nullptr, nullptr);
    unsetenv("PIVRA_ARGV_RECORD");
    g_list_free(list);
    g_object_unref(info);
    if (!started) return launched;
    // The program runs on its own; its record is complete once it ends with a line break.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(record);
        std::stringstream read;
        read << in.rdbuf();
        text = read.str();
        if (!text.empty() && text.back() == '\n') break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) launched.argv.push_back(line);
    return launched;
}

// Folders that every desktop-entry rule makes hard to carry through an Exec line.
inline const std::vector<std::string>& hostile_folders() {
    static const std::vector<std::string> folders = {
        "My Apps",  "a\"quote\"", "100%",         "pct%20dir", "%u %f %%", "$HOME", "back\\slash",
        "tick`id`", "it's",       "semi;colon=#", "ünïcödé",   "\\\\\\\"", "a=b%c", "trailing%",
    };
    return folders;
}

}  // namespace desktop_launch
