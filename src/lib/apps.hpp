#pragma once
// The installed applications: their list and pictures, launching them, showing a file in its
// folder, choosing an executable, and what the machine can do.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.hpp"
#include "common/json.hpp"
#include "lib/command.hpp"
#include "platform/apps.hpp"
#include "platform/hardware.hpp"

namespace pivra {

// The rows of these commands.
std::span<const Command> app_commands();

// `get_start_apps`: the entries meant for menus as [{name, appid}], by case-folded name, then id;
// entries without a name are left out.
common::Json start_apps(const std::vector<platform::AppEntry>& installed);

// `get_uwp_icon` (aumid): the picture of an installed entry as a PNG data URL, the largest up to
// 256 px; null for an empty id (nothing is looked up), an id nobody installed, or an entry without
// a picture.
common::Json application_icon(const std::string& id, platform::AppCatalogue& catalogue, platform::IconRenderer& icons);

// The icon that stands for a file (the part of `get_process_icon` that needs no toolkit): for an
// executable the icon of the entry that runs it, else the generic executable icon; for another
// file or folder the icon of its content type. Nothing for an empty, relative or missing path.
std::optional<std::string> icon_for_file(const std::string& path, platform::AppCatalogue& catalogue);

inline constexpr int kApplicationIconSize = 256;
inline constexpr int kFileIconSize = 32;
inline constexpr std::string_view kGenericExecutableIcon = "application-x-executable";

// What `launch_application` does with its arguments.
struct LaunchRequest {
    std::string process;
    std::optional<std::string> path;
    std::optional<std::string> aumid;
};

struct LaunchPlan {
    enum class Kind { nothing, entry, program, file };
    Kind kind = Kind::nothing;
    std::string target;              // the entry's id, or an absolute path
    std::vector<std::string> paths;  // what an entry is handed
    std::string_view reason;         // why nothing starts; never holds the path
    bool operator==(const LaunchPlan&) const = default;
};

// The built-in programs that the well-known names stand for, tried in order; the first row whose
// words or names are the process, the target's file name (without ".exe") or the row's own target
// gives the program.
struct LaunchAlias {
    std::string_view shell_target;
    std::vector<std::string_view> words;
    std::vector<std::string_view> names;
    std::vector<std::string_view> candidates = {};  // desktop-file ids, the first installed one wins
    std::string_view handler_of = {};               // else the default application of this content type
    bool open_home = false;                         // handed the home folder
};
extern const std::vector<LaunchAlias> LAUNCH_ALIASES;

// The plan for a launch request. `home` is the user's home folder, `search_path` the value of PATH.
LaunchPlan plan_launch(const LaunchRequest& request, platform::AppCatalogue& catalogue, const std::string& home,
                       std::string_view search_path);

// Carries a plan out; the failure's text says why nothing started, without the path.
common::Failure carry_out(const LaunchPlan& plan, platform::AppLauncher& launcher);

// `open_file_location` (path): shows the file selected in the file manager, else opens its folder
// with the default folder application. The error text when the path is not absolute or neither
// could be started.
common::Failure open_file_location(const std::string& path, platform::AppCatalogue& catalogue,
                                   platform::AppLauncher& launcher);

// `detect_hardware_capability`: the grade of the machine from its memory and processors.
std::string_view performance_tier(std::uint32_t ram_gb, std::uint32_t cpu_cores);
std::uint32_t gigabytes(std::uint64_t bytes);  // to the nearest GiB, a half to the even one
shell::Outcome hardware_capability(const platform::Reading<std::uint64_t>& memory,
                                   const platform::Reading<std::uint32_t>& processors);

}  // namespace pivra
