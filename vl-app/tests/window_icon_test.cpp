#include "vl-app/src/window_icon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using vl::app::IconBitmaps;
using vl::app::icon_to_rgba;

// A 2 x 2 icon: pixels given as B G R A, top row first.
IconBitmaps icon(std::vector<std::uint8_t> color, std::vector<std::uint8_t> mask = {}) {
    IconBitmaps b;
    b.width = 2;
    b.height = 2;
    b.color = std::move(color);
    b.mask = std::move(mask);
    return b;
}

TEST(WindowIcon, LoadSizeFallsBackTo32) {
    EXPECT_EQ(vl::app::icon_load_size(0), 32);
    EXPECT_EQ(vl::app::icon_load_size(-4), 32);
    EXPECT_EQ(vl::app::icon_load_size(1), 1);
    EXPECT_EQ(vl::app::icon_load_size(48), 48);
}

TEST(WindowIcon, OwnAlphaIsKeptAndBlueAndRedSwap) {
    // One pixel with alpha is enough for the colour bitmap to keep its own.
    auto got = icon_to_rgba(icon({1, 2, 3, 0, 10, 20, 30, 128, 40, 50, 60, 0, 70, 80, 90, 255},
                                 {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->width, 2);
    EXPECT_EQ(got->height, 2);
    EXPECT_EQ(got->pixels, (std::vector<std::uint8_t>{3, 2, 1, 0, 30, 20, 10, 128, 60, 50, 40, 0, 90, 80, 70, 255}));
}

TEST(WindowIcon, NoAlphaAnywhereTakesItFromTheMask) {
    auto got = icon_to_rgba(icon({1, 2, 3, 0, 10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0},
                                 {0, 0, 0, 0, 255, 255, 255, 0, 1, 0, 0, 0, 0, 9, 9, 9}));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->pixels, (std::vector<std::uint8_t>{3, 2, 1, 255, 30, 20, 10, 0, 60, 50, 40, 0, 90, 80, 70, 255}));
}

TEST(WindowIcon, RefusesMonochromeAndMalformedIcons) {
    IconBitmaps mono = icon({});
    mono.color.reset();
    mono.mask.assign(16, 0);
    EXPECT_FALSE(icon_to_rgba(mono));
    EXPECT_FALSE(icon_to_rgba(icon({1, 2, 3, 4})));                       // short colour bitmap
    EXPECT_FALSE(icon_to_rgba(icon(std::vector<std::uint8_t>(16, 0))));    // no alpha and no mask
    IconBitmaps empty;
    empty.color.emplace();
    EXPECT_FALSE(icon_to_rgba(empty));
}

}  // namespace
