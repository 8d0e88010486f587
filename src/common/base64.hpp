#pragma once
// Standard Base64 (A-Z, a-z, 0-9, "+", "/", "=" padding, one line, no prefix), as WAV audio and
// image data URLs cross to the page.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// Throws std::bad_alloc when the text cannot be allocated.
std::string base64_encode(std::span<const unsigned char> bytes);

// The bytes of a padded standard Base64 text; none when the text is not one. Blanks are not
// skipped.
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text);

}  // namespace common
