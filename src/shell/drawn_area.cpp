#include "shell/drawn_area.hpp"

#include <bit>

namespace shell {

namespace {

struct Run {
    int left;
    int right;  // one past the last pixel
    bool operator==(const Run&) const = default;
};

// Where a 32-bit ARGB pixel keeps its alpha byte in memory.
constexpr std::size_t kAlphaByte = std::endian::native == std::endian::little ? 3 : 0;

void row_runs(const unsigned char* row, int width, std::uint8_t threshold, std::vector<Run>& runs) {
    runs.clear();
    const unsigned char* alpha = row + kAlphaByte;
    int x = 0;
    while (x < width) {
        while (x < width && alpha[x * 4] < threshold) ++x;
        if (x == width) break;
        const int left = x;
        while (x < width && alpha[x * 4] >= threshold) ++x;
        runs.push_back({left, x});
    }
}

}  // namespace

std::vector<Rect> drawn_bands(const unsigned char* pixels, std::size_t stride, Rect area, std::uint8_t threshold) {
    std::vector<Rect> bands;
    if (area.width <= 0 || area.height <= 0 || !pixels) return bands;
    std::vector<Run> open, current;
    int open_top = 0;
    auto close_band = [&](int bottom) {
        for (const Run& run : open)
            bands.push_back({area.x + run.left, area.y + open_top, run.right - run.left, bottom - open_top});
    };
    for (int y = 0; y < area.height; ++y) {
        row_runs(pixels + static_cast<std::size_t>(y) * stride, area.width, threshold, current);
        if (current == open) continue;
        close_band(y);
        open.swap(current);
        open_top = y;
    }
    close_band(area.height);
    return bands;
}

}  // namespace shell
