#include "shell/drawn_area.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using shell::Rect;

// A picture in cairo's ARGB32 from rows of characters: '.' alpha 0, 'o' 127 (just below the
// threshold), 'O' 128 (at it), '#' 255. Colour bytes are set opposite to the alpha, so only the
// alpha can decide. Each row carries `padding` unused pixels after its end, as a stride may.
struct Art {
    std::vector<std::uint32_t> pixels;
    std::size_t stride = 0;
    int width = 0;
    int height = 0;

    Art(const std::vector<std::string>& rows, int padding = 0) {
        height = static_cast<int>(rows.size());
        width = height ? static_cast<int>(rows[0].size()) : 0;
        const std::size_t per_row = static_cast<std::size_t>(width + padding);
        stride = per_row * 4;
        pixels.assign(per_row * static_cast<std::size_t>(height), 0xff000000u);  // padding: opaque
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint32_t alpha = 0;
                switch (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) {
                    case 'o':
                        alpha = 127;
                        break;
                    case 'O':
                        alpha = 128;
                        break;
                    case '#':
                        alpha = 255;
                        break;
                    default:
                        break;
                }
                pixels[static_cast<std::size_t>(y) * per_row + static_cast<std::size_t>(x)] =
                    (alpha << 24) | (alpha ? 0x000000u : 0xffffffu);
            }
    }
    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(pixels.data()); }
};

std::string show(const std::vector<Rect>& rects) {
    std::string out;
    for (const Rect& r : rects)
        out += "(" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
               std::to_string(r.height) + ")";
    return out;
}

TEST(DrawnBands, ShownPixelsBecomeBandsOfRectangles) {
    const struct {
        const char* what;
        std::vector<std::string> art;
        std::vector<Rect> bands;
    } cases[] = {
        {"nothing drawn", {"....", "...."}, {}},
        {"one opaque block", {"###", "###"}, {{0, 0, 3, 2}}},
        {"a rounded card: its corners and faint shadow stay out",
         {"o###o", "#####", "#####", "o###o", "ooooo"},
         {{1, 0, 3, 1}, {0, 1, 5, 2}, {1, 3, 3, 1}}},
        {"half alpha is shown, just below it is not", {"oOo", "OoO"}, {{1, 0, 1, 1}, {0, 1, 1, 1}, {2, 1, 1, 1}}},
        {"two elements side by side keep the gap between them", {"##..#", "##..#"}, {{0, 0, 2, 2}, {4, 0, 1, 2}}},
        {"rows that differ start new bands, equal rows further down do not join earlier ones",
         {"#.", "##", "#."},
         {{0, 0, 1, 1}, {0, 1, 2, 1}, {0, 2, 1, 1}}},
        {"a blank row splits a band", {"#", ".", "#"}, {{0, 0, 1, 1}, {0, 2, 1, 1}}},
    };
    for (const auto& c : cases) {
        const Art art(c.art);
        const auto bands = shell::drawn_bands(art.data(), art.stride, {0, 0, art.width, art.height});
        EXPECT_EQ(show(bands), show(c.bands)) << c.what;
    }
}

TEST(DrawnBands, AreaPlaceAndRowPaddingAreRespected) {
    // The stride's padding pixels are opaque: read as part of the area they would join the bands.
    const Art art({"..##", "..##", "...."}, 3);
    const auto bands = shell::drawn_bands(art.data(), art.stride, {100, 40, art.width, art.height});
    EXPECT_EQ(show(bands), show({{102, 40, 2, 2}}));
}

TEST(DrawnBands, AnEmptyAreaGivesNothing) {
    const Art art({"##"});
    EXPECT_TRUE(shell::drawn_bands(art.data(), art.stride, {0, 0, 0, 1}).empty());
    EXPECT_TRUE(shell::drawn_bands(art.data(), art.stride, {0, 0, 2, 0}).empty());
    EXPECT_TRUE(shell::drawn_bands(nullptr, art.stride, {0, 0, 2, 1}).empty());
}

TEST(DrawnBands, TheThresholdCanBeChosen) {
    const Art art({"oO#"});
    EXPECT_EQ(show(shell::drawn_bands(art.data(), art.stride, {0, 0, 3, 1}, 1)), show({{0, 0, 3, 1}}));
    EXPECT_EQ(show(shell::drawn_bands(art.data(), art.stride, {0, 0, 3, 1}, 255)), show({{2, 0, 1, 1}}));
}

}  // namespace
