#include "sim/random.h"

#include <gtest/gtest.h>

TEST(RandomInt, UnseededGeneratorStartsFromStateOne) {
    SeedRandom(1);
    EXPECT_EQ(RandomInt(), 41);
    EXPECT_EQ(RandomInt(), 18467);
    EXPECT_EQ(RandomInt(), 6334);
    EXPECT_EQ(RandomInt(), 26500);
}

TEST(RandomInt, FollowsTheLinearCongruenceModulo2To32) {
    // Each case: seed, then the first value worked out by hand from
    // state * 214013 + 2531011 mod 2^32, bits 16..30.
    struct Case {
        uint32_t seed;
        int first;
    };
    const Case cases[] = {
        {0u, 38},              // new state 0x00269EC3
        {0xFFFFFFFFu, 35},     // new state 0x00235AC6: the product wraps
        {1700000000u, 28462},  // new state 0xEF2ECBC3: bit 31 is dropped
    };
    for (const Case& c : cases) {
        SeedRandom(c.seed);
        EXPECT_EQ(RandomInt(), c.first) << "seed " << c.seed;
    }
}

TEST(RandomInt, StaysWithinFifteenBitsAndReachesBothEnds) {
    SeedRandom(12345);
    int lowest = RANDOM_MAX, highest = 0;
    for (int i = 0; i < 1 << 20; ++i) {
        const int v = RandomInt();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, RANDOM_MAX);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, RANDOM_MAX);
}
