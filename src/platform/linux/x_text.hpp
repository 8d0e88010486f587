#pragma once
// Text properties as X clients write them, as UTF-8. Internal to the Linux layer.

#include <string>
#include <string_view>

namespace platform::x11 {

// Latin-1 bytes (the type STRING) as UTF-8.
std::string latin1_to_utf8(std::string_view bytes);

// Compound text (the type COMPOUND_TEXT, what Xlib and older toolkits write for a text that is not
// all Latin-1): ISO 2022 escape sequences switch the left and the right half of the byte range
// between character sets (the ISO 8859 parts, the Japanese, Chinese and Korean sets), and UTF-8
// and named encodings come in segments of their own. A character of a set that cannot be read
// becomes U+FFFD; the text around it stays.
std::string compound_text_to_utf8(std::string_view bytes);

}  // namespace platform::x11
