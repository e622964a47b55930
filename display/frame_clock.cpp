#include "display/frame_clock.h"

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
        for (int i = 0; i < ImageCount(); ++i) {
            previousImages[i].x = ABSENT_COORDINATE;
            previousImages[i].y = ABSENT_COORDINATE;
        }
    }
    // Unsigned subtraction: the tick count wraps, and so does the difference.
    UpdateFrame(hwnd, static_cast<uint32_t>(dwTime) - startTime);
}

void UpdateFrame(HWND hwnd, uint32_t elapsed) {
    ComputeFrame(elapsed);
    InvalidateRect(hwnd, nullptr, FALSE);
}
