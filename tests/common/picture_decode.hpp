#pragma once
// Reads back what the encoders wrote: data URLs, PNG and JPEG files, as RGBA.

#include <spng.h>
#include <turbojpeg.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace picture_decode {

struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;  // empty when the file could not be read
    const unsigned char* at(int x, int y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

inline std::string base64(std::string_view text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        value = (value << 6) | static_cast<unsigned>(alphabet.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((value >> bits) & 0xff));
        }
    }
    return out;
}

// The PNG checks every chunk's CRC and the zlib stream's Adler-32 on the way.
inline Rgba png(const std::string& file) {
    Rgba out;
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    spng_set_png_buffer(ctx, file.data(), file.size());
    spng_ihdr ihdr{};
    std::size_t size = 0;
    if (spng_get_ihdr(ctx, &ihdr) == 0 && ihdr.bit_depth == 8 && ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA &&
        spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
        out.pixels.resize(size);
        if (spng_decode_image(ctx, out.pixels.data(), size, SPNG_FMT_RGBA8, 0) == 0) {
            out.width = static_cast<int>(ihdr.width);
            out.height = static_cast<int>(ihdr.height);
        } else {
            out.pixels.clear();
        }
    }
    spng_ctx_free(ctx);
    return out;
}

inline Rgba jpeg(const std::string& file) {
    Rgba out;
    tjhandle handle = tjInitDecompress();
    int subsampling = 0, colorspace = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    if (tjDecompressHeader3(handle, bytes, file.size(), &out.width, &out.height, &subsampling, &colorspace) == 0) {
        out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
        if (tjDecompress2(handle, bytes, file.size(), out.pixels.data(), out.width, 0, out.height, TJPF_RGBA, 0) != 0)
            out.pixels.clear();
    }
    tjDestroy(handle);
    return out;
}

// A "data:image/png;base64," or "data:image/jpeg;base64," URL's picture.
inline Rgba data_url(const std::string& url) {
    constexpr std::string_view png_prefix = "data:image/png;base64,", jpeg_prefix = "data:image/jpeg;base64,";
    if (url.rfind(png_prefix, 0) == 0) return png(base64(std::string_view(url).substr(png_prefix.size())));
    if (url.rfind(jpeg_prefix, 0) == 0) return jpeg(base64(std::string_view(url).substr(jpeg_prefix.size())));
    return {};
}

}  // namespace picture_decode
