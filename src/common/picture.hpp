#pragma once
// A picture as the screen hands it over: 32-bit pixels in memory order blue, green, red and a byte
// that carries nothing (X and Windows keep their pixels so). Rows from the top, without padding.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace common {

struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<unsigned char> bgrx;  // width * height * 4 bytes

    Picture() = default;
    // A black picture of that size; sides below 1 give an empty one.
    Picture(std::int32_t width_, std::int32_t height_)
        : width(width_ > 0 && height_ > 0 ? width_ : 0),
          height(width_ > 0 && height_ > 0 ? height_ : 0),
          bgrx(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0) {}

    bool empty() const { return width <= 0 || height <= 0; }
    std::size_t stride() const { return static_cast<std::size_t>(width) * 4; }
    unsigned char* row(std::int32_t y) { return bgrx.data() + static_cast<std::size_t>(y) * stride(); }
    const unsigned char* row(std::int32_t y) const { return bgrx.data() + static_cast<std::size_t>(y) * stride(); }
};

// The 8-bit RGBA bytes of a row of BGRX pixels, every alpha 255.
void bgrx_to_rgba(const unsigned char* bgrx, unsigned char* rgba, std::size_t pixels);

}  // namespace common
