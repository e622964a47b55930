/*
 * Drives the animation by hand and checks where the two lenses and the star images end up. Each
 * test calls StartAnimation for a screen size, then passes made-up tick counts or elapsed times to
 * OnTimerTick or UpdateFrame, so nothing waits for real time. Results are read from globals: the
 * first tick sets startTime, elapsed time modulo orbitPeriodMs gives the lens positions, and the
 * lenses give currentImages.
 */
#include "display/frame_clock.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/test_window.h"

using FrameClockTest = AnimationWindowTest;

TEST_F(FrameClockTest, LensOrbitTable) {
    StartAnimation(1024, 768);
    struct Row {
        uint32_t elapsed;
        LensPoint a, b;
    };
    // The centre is (512, 384). At 2500 the phase is 1.570795, so lens A is at 512 + 0 and 384 +
    // 24. Offsets truncate toward zero and the constants fall short of pi: lens B starts at 512 -
    // 255 = 257, not 256. The last two rows reduce modulo 10000 to 0 and 2500.
    const Row rows[] = {
        {0, {768, 443}, {257, 325}},           {2500, {512, 408}, {512, 360}},
        {5000, {257, 325}, {767, 443}},        {9999, {767, 443}, {257, 325}},
        {10000, {768, 443}, {257, 325}},       {4294960000u, {768, 443}, {257, 325}},
        {4294962500u, {512, 408}, {512, 360}},
    };
    for (const Row& r : rows) {
        UpdateFrame(hwnd, r.elapsed);
        SCOPED_TRACE(::testing::Message() << "elapsed " << r.elapsed);
        EXPECT_EQ(lensA.x, r.a.x);
        EXPECT_EQ(lensA.y, r.a.y);
        EXPECT_EQ(lensB.x, r.b.x);
        EXPECT_EQ(lensB.y, r.b.y);
    }
}

TEST_F(FrameClockTest, OrbitIsCentredOnOddAndHugeScreens) {
    StartAnimation(1, 1);
    UpdateFrame(hwnd, 0);
    EXPECT_EQ(lensA.x, 256);  // cx = 0
    EXPECT_EQ(lensA.y, 59);   // 64 x sin(1.17809625) = 59.128
    EXPECT_EQ(lensB.x, -255);
    EXPECT_EQ(lensB.y, -59);
    // The sizes change without a new StartAnimation, so UpdateFrame must take the centre from them
    // on each call. Halving drops the remainder: 200001 gives 100000.
    screenWidth = 200001;
    screenHeight = 99999;
    UpdateFrame(hwnd, 0);
    EXPECT_EQ(lensA.x, 100000 + 256);
    EXPECT_EQ(lensA.y, 49999 + 59);
}

TEST_F(FrameClockTest, FirstTickStartsTheClockAndMarksTheScreenEmpty) {
    StartAnimation(1024, 768);
    // A recognisable value in each entry shows which fields the first tick overwrites.
    for (int i = 0; i < IMAGE_COUNT; ++i) previousImages[i] = ImagePoint{5, 6, 7};
    EXPECT_TRUE(waitingForFirstTick);
    OnTimerTick(hwnd, WM_TIMER, 1, 987654321u);
    EXPECT_FALSE(waitingForFirstTick);
    EXPECT_EQ(startTime, 987654321u);
    EXPECT_EQ(lensA.x, 768);  // elapsed 0, however late the first tick
    EXPECT_EQ(lensB.x, 257);
    for (int i = 0; i < IMAGE_COUNT; ++i) {
        ASSERT_EQ(previousImages[i].x, -1);
        ASSERT_EQ(previousImages[i].y, -1);
        ASSERT_EQ(previousImages[i].brightness, 7);  // left as it was
    }
    // Later ticks keep the start and leave previousImages alone.
    previousImages[0] = ImagePoint{1, 2, 3};
    OnTimerTick(hwnd, WM_TIMER, 1, 987654321u + 2500);
    EXPECT_EQ(startTime, 987654321u);
    EXPECT_EQ(lensA.x, 512);
    EXPECT_EQ(previousImages[0].x, 1);
}

TEST_F(FrameClockTest, ElapsedTimeWrapsWithTheTickCount) {
    StartAnimation(1024, 768);
    OnTimerTick(hwnd, WM_TIMER, 1, 0xFFFFFF00u);
    // The sum is 4744 as a 32-bit number; unsigned subtraction of the start still yields 5000,
    // half an orbit.
    OnTimerTick(hwnd, WM_TIMER, 1, 0xFFFFFF00u + 5000u);  // wraps past zero
    EXPECT_EQ(lensA.x, 257);
    EXPECT_EQ(lensA.y, 325);
    EXPECT_EQ(lensB.x, 767);
}

TEST_F(FrameClockTest, FrameFillsAllThreeBlocksAndRequestsARepaint) {
    StartAnimation(1024, 768, 0, 4242);
    UpdateFrame(hwnd, 1234);
    for (int i = 0; i < STAR_COUNT; ++i) {
        ImagePoint p, a, b;
        // Recomputed from the lenses this frame left behind, so the test holds only while
        // UpdateFrame moves them before mapping the stars.
        stars[i].ComputeImages(lensA, lensB, p, a, b);
        ASSERT_EQ(currentImages[i].x, p.x);
        ASSERT_EQ(currentImages[i].y, p.y);
        ASSERT_EQ(currentImages[STAR_COUNT + i].x, a.x);
        ASSERT_EQ(currentImages[STAR_COUNT + i].y, a.y);
        ASSERT_EQ(currentImages[2 * STAR_COUNT + i].x, b.x);
        ASSERT_EQ(currentImages[2 * STAR_COUNT + i].brightness, stars[i].brightness);
    }
    // The request makes the next message a paint, before any timer.
    SetTimer(hwnd, 9, 10, nullptr);
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_PAINT);
    EXPECT_EQ(msg.hwnd, hwnd);
}

// The orbit's period: the phase is (elapsed mod P) times the default rate
// scaled by 10000 / P, multiplied in that order, and the lenses follow from
// the phase as at the default.
TEST_F(FrameClockTest, OrbitPeriodScalesThePhase) {
    StartAnimation(1920, 1080);
    // 1000 and 600000 are the ends of what --period accepts; 1001, 3333 and 599999 make 10000 / P
    // inexact, so the order of multiplication can matter in the last bit.
    const uint32_t periods[] = {1000, 1001, 3333, 10000, 599999, 600000};
    const uint32_t times[] = {0, 1, 499, 500, 999, 1000, 4321, 299999, 600001, 4294967295u};
    for (const uint32_t period : periods) {
        orbitPeriodMs = period;
        for (const uint32_t elapsed : times) {
            SCOPED_TRACE(::testing::Message() << "period " << period << " elapsed " << elapsed);
            const double phi = static_cast<double>(elapsed % period) *
                               (0.000628318 * (10000.0 / static_cast<double>(period)));
            UpdateFrame(hwnd, elapsed);
            EXPECT_EQ(lensA.x, 960 + static_cast<int32_t>(256 * std::cos(phi)));
            EXPECT_EQ(lensA.y, 540 + static_cast<int32_t>(64 * std::sin(phi + 1.17809625)));
            EXPECT_EQ(lensB.x, 960 + static_cast<int32_t>(256 * std::cos(phi + 3.14159)));
            EXPECT_EQ(lensB.y, 540 + static_cast<int32_t>(64 * std::sin(phi + 4.31968625)));
        }
    }
    // Half of a one-second orbit is half of the default one.
    orbitPeriodMs = 1000;
    UpdateFrame(hwnd, 500);
    EXPECT_EQ(lensA.x, 960 - 255);
    orbitPeriodMs = ORBIT_PERIOD_MS;
    UpdateFrame(hwnd, 5000);
    EXPECT_EQ(lensA.x, 960 - 255);
}
