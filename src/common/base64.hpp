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

// Appends the Base64 of bytes to text. Parts appended one after another give the Base64 of the
// whole when every part but the last is a multiple of 3 bytes long.
void base64_append(std::span<const unsigned char> bytes, std::string& text);

// The bytes of a padded standard Base64 text; none when the text is not one. Blanks are not
// skipped.
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text);

}  // namespace common
