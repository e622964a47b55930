/*
 * Builds star fields from known seeds and screen sizes and checks where the stars land and how
 * bright they are. MakeField sets the generator and the global screen size first, because
 * constructing the stars reads both. The tests then compare whole fields, count brightness levels,
 * or look at extreme coordinates.
 */
#include "sim/star_field.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/random.h"

namespace {

// The vector constructs its elements in order, each taking its own draws, so element 0 gets the
// first ones after seeding. Seeding later would leave the field dependent on earlier tests.
std::vector<Star> MakeField(uint32_t seed, int32_t width, int32_t height) {
    SeedRandom(seed);
    screenWidth = width;
    screenHeight = height;
    return std::vector<Star>(STAR_COUNT);
}

}  // namespace

TEST(StarField, FirstStarFollowsItsFourDraws) {
    // Unseeded draws are 41, 18467, 6334, 26500: x = 41 % 1024,
    // y = 18467 % 768, brightness = (6334 % 16) * (26500 % 16) + 192.
    const std::vector<Star> field = MakeField(1, 1024, 768);
    EXPECT_EQ(field[0].x, 41);
    EXPECT_EQ(field[0].y, 35);
    EXPECT_EQ(field[0].brightness, 14 * 4 + 192);
}

TEST(StarField, SameSeedAndScreenGiveTheSameField) {
    const std::vector<Star> a = MakeField(1766370000u, 1920, 1080);
    const std::vector<Star> b = MakeField(1766370000u, 1920, 1080);
    const std::vector<Star> other = MakeField(1766370001u, 1920, 1080);
    int differing = 0;
    for (int i = 0; i < STAR_COUNT; ++i) {
        ASSERT_EQ(a[i].x, b[i].x);
        ASSERT_EQ(a[i].y, b[i].y);
        ASSERT_EQ(a[i].brightness, b[i].brightness);
        differing += a[i].x != other[i].x || a[i].y != other[i].y;
    }
    // Chance may put some stars in the same place under both seeds, so only more than half must
    // differ.
    EXPECT_GT(differing, STAR_COUNT / 2);
}

TEST(StarField, StarsLieOnTheScreenWithBrightnessFrom192To255) {
    struct Screen {
        int32_t width, height;
    };
    for (const Screen s : {Screen{1024, 768}, Screen{1, 1}, Screen{7, 3}, Screen{3840, 2160}}) {
        const std::vector<Star> field = MakeField(99, s.width, s.height);
        // Saturated stars have a factor product of at least 63, as 192 + 63 = 255. Base stars have
        // a zero factor: 16 + 16 - 1 = 31 pairs.
        int full = 0, base = 0;
        for (const Star& star : field) {
            ASSERT_GE(star.x, 0);
            ASSERT_LT(star.x, s.width);
            ASSERT_GE(star.y, 0);
            ASSERT_LT(star.y, s.height);
            ASSERT_GE(star.brightness, BRIGHTNESS_BASE);
            ASSERT_LE(star.brightness, BRIGHTNESS_MAX);
            full += star.brightness == 255;
            base += star.brightness == 192;
        }
        // 94 of 256 factor pairs give white and 31 give the base level.
        EXPECT_NEAR(full, STAR_COUNT * 94 / 256, 120);
        EXPECT_NEAR(base, STAR_COUNT * 31 / 256, 80);
    }
}

TEST(StarField, ScreensWiderThanTheDrawsKeepStarsBelow32768) {
    const std::vector<Star> field = MakeField(7, 100000, 70000);
    int32_t widest = 0, lowest = 0;
    for (const Star& star : field) {
        widest = std::max(widest, star.x);
        lowest = std::max(lowest, star.y);
    }
    EXPECT_LE(widest, RANDOM_MAX);
    EXPECT_LE(lowest, RANDOM_MAX);
    // A modulus above the largest draw leaves the draw unchanged, so some star must come close to
    // that limit.
    EXPECT_GT(widest, 30000);
}

TEST(StarField, ScreenWithoutPixelsPutsStarsAtZeroAndKeepsTheDraws) {
    const std::vector<Star> normal = MakeField(5, 640, 480);
    const std::vector<Star> flat = MakeField(5, 640, 0);
    for (int i = 0; i < STAR_COUNT; ++i) {
        ASSERT_EQ(flat[i].x, normal[i].x);
        ASSERT_EQ(flat[i].y, 0);
        // Equal brightness shows that the y draw is still consumed at height 0; skipping it would
        // shift the later draws.
        ASSERT_EQ(flat[i].brightness, normal[i].brightness);
    }
    const std::vector<Star> none = MakeField(5, 0, -3);
    EXPECT_EQ(none[STAR_COUNT - 1].x, 0);
    EXPECT_EQ(none[STAR_COUNT - 1].y, 0);
}
