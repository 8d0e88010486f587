#pragma once
// Pictures as files and as image data URLs ("data:image/png;base64," or "data:image/jpeg;base64,"
// followed by the standard Base64 of the file), the form in which they cross the native boundary.

#include <string>
#include <string_view>

#include "common/picture.hpp"

namespace common {

inline constexpr std::string_view kPngDataUrlPrefix = "data:image/png;base64,";
inline constexpr std::string_view kJpegDataUrlPrefix = "data:image/jpeg;base64,";
inline constexpr int kJpegQuality = 75;

// A file's bytes, or why it could not be made.
struct EncodedImage {
    std::string bytes;
    std::string error;  // empty when the bytes are the file
    bool ok() const { return error.empty(); }
};

// JPEG of quality 75 (of 100), straight from the BGRX rows; the fourth byte is dropped.
EncodedImage encode_jpeg(const Picture& picture, int quality = kJpegQuality);

// PNG, 8-bit RGBA with every alpha 255. Large pictures are compressed in horizontal strips on
// several threads and joined into the one deflate stream that a PNG holds.
EncodedImage encode_png(const Picture& picture);

std::string data_url(std::string_view prefix, std::string_view file_bytes);
inline std::string png_data_url(std::string_view png) { return data_url(kPngDataUrlPrefix, png); }
inline std::string jpeg_data_url(std::string_view jpeg) { return data_url(kJpegDataUrlPrefix, jpeg); }

}  // namespace common
