#pragma once
// Making this executable the user's handler of a URL scheme.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.hpp"

namespace platform {

struct UrlSchemeHandler {
    std::string app_id;                // names the registration (the desktop entry's file id)
    std::string name;                  // shown to the user where the system lists handlers
    std::vector<std::string> schemes;  // lower case, e.g. "pivra"
    std::string executable;            // absolute path; the URL is passed as its only argument
};

// Registers the handler for the current user and makes it the default for its schemes, replacing
// what an earlier registration wrote. Other handlers and defaults are left as they were.
// Answers an error text when nothing or not everything could be written.
common::Failure register_url_scheme_handler(const UrlSchemeHandler& handler);

// The Exec line's program argument for a path: quoted so that the path comes back byte for byte,
// whatever it holds. Nullopt for a path that cannot be written into an Exec line at all.
std::optional<std::string> quote_exec_argument(std::string_view path);

// The Exec value of a desktop entry that runs `program` (an absolute path) with `field_codes` after
// it ("%u", or "" for none), before the key file's own escapes: the program gets its path and the
// expanded field codes as its arguments from every launcher that follows the Desktop Entry rules,
// GLib's included. Nullopt for a path that cannot be written into an Exec line at all.
std::optional<std::string> desktop_exec(std::string_view program, std::string_view field_codes);

}  // namespace platform
