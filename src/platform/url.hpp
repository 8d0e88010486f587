#pragma once
// Absolute URLs as the program accepts them from the command line, from other instances and from
// events: parsed strictly and written back in one canonical form.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct ParsedUrl {
    std::string scheme;  // lower case
    std::string text;    // the serialised URL
};

// Nullopt when the text is not an absolute URL (no scheme, illegal characters, a bad escape or a
// bad authority).
std::optional<ParsedUrl> parse_url(std::string_view text);

}  // namespace platform
