#pragma once
// Text that the system hands us: titles and paths that may be invalid UTF-8 or too long.

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

// Valid UTF-8 of at most max_units UTF-16 code units. Invalid bytes become U+FFFD. A character
// that needs two units where only one is left becomes U+FFFD, as a cut surrogate pair would.
std::string limit_utf16_units(std::string_view utf8, std::size_t max_units);

// Lower-cases A-Z only; the names compared this way are ASCII.
std::string ascii_lower(std::string_view text);

}  // namespace common
