#pragma once
// The file-system service ("fs"): exists, mkdir, read_text_file and write_text_file, confined to
// the file scope of the grant table.
//
// Every path is made canonical before it is matched: ".." is refused outright and symbolic links
// are resolved, so neither can lead out of the scope, and a dangling link is refused because it
// could later be pointed anywhere. Files are then opened without following a link in their last
// component. Folders are created private to the user (0700); a file is written to a temporary file
// beside it and renamed over it, so a crash never leaves it half written; the temporaries of a save
// that was cut off are removed at the next start. A FIFO, device or socket in place of a file is
// refused, never waited on.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "shell/access.hpp"
#include "shell/services/services.hpp"

namespace shell {

inline constexpr std::string_view kForbiddenPath = "forbidden path: ";

class FileScope {
public:
    using Folders = std::map<std::string, std::filesystem::path, std::less<>>;

    // `folders` binds the path variables of the scope ("$APPLOCALDATA", "$APPDATA", "$APPCONFIG",
    // "$APPCACHE", "$APPLOG") to this user's folders.
    FileScope(PathScope rules, Folders folders);

    // The folder for which a base-directory name of the page stands ("AppLocalData", "AppData",
    // "AppConfig", "AppCache", "AppLog"); null for any other name.
    const std::filesystem::path* base_folder(std::string_view base_directory) const;

    // The canonical path that `path` (relative to `base` when one is given; "" names the base
    // itself) leads to, when the scope allows it; otherwise "forbidden path: " + the path.
    std::variant<std::filesystem::path, std::string> resolve(const std::string& path,
                                                             const std::filesystem::path* base) const;

private:
    bool matches(const std::vector<std::string>& patterns, const std::string& canonical) const;

    PathScope rules_;
    Folders folders_;
};

// The web view's own profile in the data folder, which no file command reaches.
inline constexpr std::string_view kWebProfileFolder = "EBWebView";

// Removes the temporary files that writes cut off (the program killed mid-save) left in `folder`
// and the folders below it, outside the web view's profile. Only this user's regular files named
// as the service names its temporaries go; no link is followed. Answers how many went.
int remove_interrupted_saves(const std::filesystem::path& folder);

// One command of the service on the arguments the page sends:
// {path, options: {baseDir?, recursive?}} and, for write_text_file, {data}.
Outcome call_file_command(const FileScope& scope, std::string_view command, const Payload& args);

}  // namespace shell
