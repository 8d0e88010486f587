#include "common/image_codec.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/base64.hpp"
#include "common/picture_decode.hpp"

namespace {

using common::Picture;

// A screen-like picture: flat areas, a gradient and noise, so every filter and strip path has work.
Picture sample(std::int32_t width, std::int32_t height, unsigned seed = 7) {
    Picture picture(width, height);
    std::mt19937 random(seed);
    for (std::int32_t y = 0; y < height; ++y) {
        unsigned char* row = picture.row(y);
        for (std::int32_t x = 0; x < width; ++x) {
            unsigned char* p = row + x * 4;
            if (y < height / 3) {
                p[0] = 30, p[1] = 144, p[2] = 255;
            } else if (y < 2 * height / 3) {
                p[0] = static_cast<unsigned char>(x), p[1] = static_cast<unsigned char>(y), p[2] = 90;
            } else {
                p[0] = static_cast<unsigned char>(random()), p[1] = static_cast<unsigned char>(random());
                p[2] = static_cast<unsigned char>(random());
            }
            p[3] = static_cast<unsigned char>(random());  // whatever the screen left there
        }
    }
    return picture;
}

TEST(ImageCodec, PngRoundTripsExactlyAtEverySize) {
    // 1 x 1, odd widths, one strip and several, and a whole 1080p screen.
    const std::pair<int, int> sizes[] = {{1, 1}, {3, 1}, {7, 5}, {333, 129}, {1921, 67}, {1920, 1080}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const Picture picture = sample(width, height);
        const auto png = common::encode_png(picture);
        ASSERT_TRUE(png.ok()) << png.error;
        const auto decoded = picture_decode::png(png.bytes);
        ASSERT_EQ(decoded.width, width);
        ASSERT_EQ(decoded.height, height);
        std::vector<unsigned char> expected(decoded.pixels.size());
        common::bgrx_to_rgba(picture.bgrx.data(), expected.data(), static_cast<std::size_t>(width) * height);
        ASSERT_EQ(decoded.pixels, expected);
        for (std::size_t i = 3; i < decoded.pixels.size(); i += 4) ASSERT_EQ(decoded.pixels[i], 255);
    }
}

TEST(ImageCodec, JpegKeepsSizeAndColour) {
    const std::pair<int, int> sizes[] = {{1, 1}, {5, 3}, {1920, 1080}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Picture picture(width, height);
        for (std::size_t i = 0; i < picture.bgrx.size(); i += 4) {
            picture.bgrx[i] = 40;       // blue
            picture.bgrx[i + 1] = 200;  // green
            picture.bgrx[i + 2] = 120;  // red
            picture.bgrx[i + 3] = 0;    // dropped
        }
        const auto jpeg = common::encode_jpeg(picture);
        ASSERT_TRUE(jpeg.ok()) << jpeg.error;
        const auto decoded = picture_decode::jpeg(jpeg.bytes);
        ASSERT_EQ(decoded.width, width);
        ASSERT_EQ(decoded.height, height);
        EXPECT_NEAR(decoded.pixels[0], 120, 4);
        EXPECT_NEAR(decoded.pixels[1], 200, 4);
        EXPECT_NEAR(decoded.pixels[2], 40, 4);
    }
}

TEST(ImageCodec, EmptyOrShortPicturesAreRefused) {
    Picture empty;
    EXPECT_FALSE(common::encode_png(empty).ok());
    EXPECT_FALSE(common::encode_jpeg(empty).ok());
    Picture short_one(4, 4);
    short_one.bgrx.resize(10);
    EXPECT_FALSE(common::encode_png(short_one).ok());
    EXPECT_FALSE(common::encode_jpeg(short_one).ok());
}

TEST(ImageCodec, DataUrls) {
    EXPECT_EQ(common::png_data_url("foo"), "data:image/png;base64,Zm9v");
    EXPECT_EQ(common::jpeg_data_url("fo"), "data:image/jpeg;base64,Zm8=");
}

}  // namespace
