#include "shell/screen_below.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using Rect = shell::ScreenBelow::Rect;

// A picture of one colour (blue byte; green and red carry the same to show nothing is swapped).
common::Picture filled(std::int32_t width, std::int32_t height, unsigned char value) {
    common::Picture picture(width, height);
    for (std::size_t i = 0; i < picture.bgrx.size(); i += 4)
        picture.bgrx[i] = picture.bgrx[i + 1] = picture.bgrx[i + 2] = value;
    return picture;
}

unsigned char at(const common::Picture& picture, const Rect& place, std::int32_t x, std::int32_t y) {
    return picture.row(y - place.y)[static_cast<std::size_t>(x - place.x) * 4];
}

// Rows of the picture as characters: the first letter of each pixel's value ('A' for 65 ...), '0'
// for black.
std::string rows(const common::Picture& picture) {
    std::string out;
    for (std::int32_t y = 0; y < picture.height; ++y) {
        for (std::int32_t x = 0; x < picture.width; ++x) {
            const unsigned char v = picture.row(y)[static_cast<std::size_t>(x) * 4];
            out += v ? static_cast<char>(v) : '0';
        }
        out += '\n';
    }
    return out;
}

constexpr unsigned char kBelow = 'B';    // what lay below when the overlay covered it
constexpr unsigned char kOverlay = 'O';  // what the screen shows now: the overlay
constexpr unsigned char kLater = 'L';    // below again, read later

TEST(ScreenBelow, PicturesGetBackWhatTheOverlayCoversAndNothingElse) {
    shell::ScreenBelow below;
    const Rect window{10, 20, 6, 4};
    below.set_window(7, window);
    EXPECT_EQ(below.window(), 7u);
    // Two parts covered; the picture read before covering them is larger than they are.
    below.keep(filled(6, 4, kBelow), window, {{11, 21, 2, 1}, {14, 22, 2, 2}});
    below.cover({{11, 21, 2, 1}, {14, 22, 2, 2}});
    EXPECT_TRUE(below.covers_anything());

    common::Picture screen = filled(6, 4, kOverlay);
    below.fill_in(screen, window);
    EXPECT_EQ(rows(screen),
              "OOOOOO\n"
              "OBBOOO\n"
              "OOOOBB\n"
              "OOOOBB\n");
}

TEST(ScreenBelow, APictureOfAnotherPlaceGetsTheCoveredPartsInsideIt) {
    shell::ScreenBelow below;
    below.set_window(7, {0, 0, 100, 100});
    below.keep(filled(100, 100, kBelow), {0, 0, 100, 100}, {{0, 0, 100, 100}});
    below.cover({{8, 8, 4, 4}});
    // Half over the covered part, half off the window's place (left of the screen's edge).
    const Rect place{-2, 9, 12, 2};
    common::Picture screen = filled(12, 2, kOverlay);
    below.fill_in(screen, place);
    EXPECT_EQ(rows(screen),
              "OOOOOOOOOOBB\n"
              "OOOOOOOOOOBB\n");
    EXPECT_EQ(at(screen, place, 8, 9), kBelow);
    EXPECT_EQ(at(screen, place, 7, 9), kOverlay);
}

TEST(ScreenBelow, ACoveredPartKeepsWhatWasBelowWhenItWasCovered) {
    shell::ScreenBelow below;
    const Rect window{0, 0, 4, 1};
    below.set_window(1, window);
    below.keep(filled(4, 1, kBelow), window, {{0, 0, 2, 1}});
    below.cover({{0, 0, 2, 1}});
    // The shape grows to the right: only the new part is read again, over a larger picture.
    below.keep(filled(4, 1, kLater), window, {{2, 0, 1, 1}});
    below.cover({{0, 0, 3, 1}});
    common::Picture screen = filled(4, 1, kOverlay);
    below.fill_in(screen, window);
    EXPECT_EQ(rows(screen), "BBLO\n");
    EXPECT_EQ(rows(below.kept({-1, 0, 5, 1})), "0BBL0\n");
}

TEST(ScreenBelow, NothingIsPutBackOnceTheOverlayCoversNothing) {
    shell::ScreenBelow below;
    const Rect window{0, 0, 3, 1};
    below.set_window(1, window);
    below.keep(filled(3, 1, kBelow), window, {{0, 0, 3, 1}});
    below.cover({{0, 0, 3, 1}});
    below.clear();
    EXPECT_FALSE(below.covers_anything());
    common::Picture screen = filled(3, 1, kOverlay);
    below.fill_in(screen, window);
    EXPECT_EQ(rows(screen), "OOO\n");
}

TEST(ScreenBelow, AWindowThatMovesForgetsWhatItKept) {
    shell::ScreenBelow below;
    below.set_window(1, {0, 0, 3, 1});
    below.keep(filled(3, 1, kBelow), {0, 0, 3, 1}, {{0, 0, 3, 1}});
    below.cover({{0, 0, 3, 1}});
    below.set_window(1, {0, 0, 3, 1});  // the same place: all stays
    EXPECT_TRUE(below.covers_anything());
    EXPECT_EQ(rows(below.kept({0, 0, 3, 1})), "BBB\n");

    below.set_window(1, {1, 0, 3, 1});
    EXPECT_FALSE(below.covers_anything());
    EXPECT_EQ(rows(below.kept({1, 0, 3, 1})), "000\n");
}

TEST(ScreenBelow, PicturesThatAreNotOfTheirPlaceAreLeftAlone) {
    shell::ScreenBelow below;
    const Rect window{0, 0, 4, 2};
    below.set_window(1, window);
    // Kept from a picture smaller than it claims: ignored.
    below.keep(filled(2, 2, kBelow), window, {{0, 0, 4, 2}});
    below.cover({{0, 0, 4, 2}});
    EXPECT_EQ(rows(below.kept(window)), "0000\n0000\n");
    common::Picture wrong = filled(3, 2, kOverlay);
    below.fill_in(wrong, window);
    EXPECT_EQ(rows(wrong), "OOO\nOOO\n");
    common::Picture empty;
    below.fill_in(empty, {0, 0, 0, 0});
    EXPECT_TRUE(below.kept({0, 0, 0, 5}).empty());
}

}  // namespace
