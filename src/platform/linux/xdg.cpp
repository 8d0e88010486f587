#include "platform/xdg.hpp"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace platform {

namespace {

// A relative value is to be ignored, as the conventions say.
std::filesystem::path base(const char* variable, const char* fallback) {
    if (const char* v = std::getenv(variable); v && *v == '/') return v;
    return user_home() / fallback;
}

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

common::Failure ensure_private_folder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return system_error("cannot create " + folder.string());
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return system_error("cannot inspect " + folder.string());
    if (!S_ISDIR(info.st_mode)) return folder.string() + " is not a folder";
    if (info.st_uid != ::getuid()) return folder.string() + " belongs to another user";
    // Anybody else who could enter or write it could have put something of their own there.
    if ((info.st_mode & 077) != 0) return folder.string() + " is open to other users";
    return std::nullopt;
}

std::filesystem::path user_home() {
    if (const char* h = std::getenv("HOME"); h && *h == '/') return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') return pw->pw_dir;
    // The temporary directory is shared by every user of the machine: only a folder of our own.
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    const std::filesystem::path home = temp / ("home-" + std::to_string(::getuid()));
    if (auto error = ensure_private_folder(home))
        throw std::runtime_error("no home folder of the user's own: " + *error);
    return home;
}

std::filesystem::path user_config_home() { return base("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path user_data_home() { return base("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path user_cache_home() { return base("XDG_CACHE_HOME", ".cache"); }
std::filesystem::path user_state_home() { return base("XDG_STATE_HOME", ".local/state"); }

}  // namespace platform
