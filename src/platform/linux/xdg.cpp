#include "platform/xdg.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {

std::filesystem::path home() {
    if (const char* h = std::getenv("HOME"); h && *h == '/') return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') return pw->pw_dir;
    return std::filesystem::temp_directory_path();
}

// A relative value is to be ignored, as the conventions say.
std::filesystem::path base(const char* variable, const char* fallback) {
    if (const char* v = std::getenv(variable); v && *v == '/') return v;
    return home() / fallback;
}

}  // namespace

std::filesystem::path user_config_home() { return base("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path user_data_home() { return base("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path user_cache_home() { return base("XDG_CACHE_HOME", ".cache"); }
std::filesystem::path user_state_home() { return base("XDG_STATE_HOME", ".local/state"); }

}  // namespace platform
