/*
 * Drives the animation from timer ticks: the first tick only sets the time origin and then, like
 * later ones, moves the shared lenses, maps the stars through them and requests a repaint. After a
 * reset, the next tick becomes the new origin.
 */
#include "sim/frame_clock.h"

#include <cmath>

LensPoint lensA = {0, 0};
LensPoint lensB = {0, 0};
bool waitingForFirstTick = true;
uint32_t startTime = 0;

void ResetFrameClock() {
    lensA = LensPoint{0, 0};
    lensB = LensPoint{0, 0};
    waitingForFirstTick = true;
    startTime = 0;
}

void CALLBACK OnTimerTick(HWND hwnd, UINT /*message*/, UINT_PTR /*timerId*/, DWORD dwTime) {
    if (waitingForFirstTick) {
        waitingForFirstTick = false;
        startTime = dwTime;
        // Nothing is on the screen yet, so the first paint draws every image.
        for (int i = 0; i < IMAGE_COUNT; ++i) {
            previousImages[i].x = ABSENT_COORDINATE;
            previousImages[i].y = ABSENT_COORDINATE;
        }
    }
    // Unsigned subtraction: the tick count wraps, and so does the difference.
    UpdateFrame(hwnd, static_cast<uint32_t>(dwTime) - startTime);
}

void PlaceLenses(uint32_t elapsed) {
    // The remainder keeps the angle within one turn: 12500 ms gives 2500, so phi is about 1.5708,
    // a quarter turn.
    const double phi = static_cast<double>(elapsed % ORBIT_PERIOD_MS) * ANGULAR_RATE;
    const int32_t cx = screenWidth / 2;
    const int32_t cy = screenHeight / 2;
    lensA.x = Displace(cx, ORBIT_RADIUS_X * std::cos(phi));
    lensA.y = Displace(cy, ORBIT_RADIUS_Y * std::sin(phi + LENS_A_PHASE_Y));
    // Half a turn from lens A; at phi 0, A is at cx + 256 and B, its -255.99... truncated, at cx -
    // 255.
    lensB.x = Displace(cx, ORBIT_RADIUS_X * std::cos(phi + LENS_B_PHASE_X));
    lensB.y = Displace(cy, ORBIT_RADIUS_Y * std::sin(phi + LENS_B_PHASE_Y));
}

void UpdateFrame(HWND hwnd, uint32_t elapsed) {
    PlaceLenses(elapsed);
    for (int i = 0; i < STAR_COUNT; ++i) {
        // Star i keeps index i in all three blocks.
        stars[i].ComputeImages(lensA, lensB, currentImages[PRIMARY_BLOCK + i],
                               currentImages[SECONDARY_A_BLOCK + i],
                               currentImages[SECONDARY_B_BLOCK + i]);
    }
    InvalidateRect(hwnd, nullptr, FALSE);
}
