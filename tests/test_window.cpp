/*
 * Tests drive the window by hand: StartAnimation sets up screen and window, then each Repaint
 * invalidates and pumps messages until that paint has run.
 */
#include "tests/test_window.h"

#include "support/animation_screen.h"

bool DispatchUntilPaint() {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        // Tested after dispatch, so the window procedure has already handled the paint when this
        // returns true.
        if (msg.message == WM_PAINT) return true;
    }
    return false;
}

void AnimationWindowTest::SetUp() {}

void AnimationWindowTest::StartAnimation(int width, int height, COLORREF desktop, uint32_t seed) {
    MemoryScreenSettings settings;
    settings.width = width;
    settings.height = height;
    settings.desktopColour = desktop;
    MemoryStart(settings);
    hwnd = StartAnimationWindow(width, height, seed);
    ASSERT_NE(hwnd, nullptr);
}

void AnimationWindowTest::TearDown() {
    // Reverse of StartAnimation: the window goes before the screen it was created on.
    StopAnimationWindow();
    MemoryStop();
}

void AnimationWindowTest::PumpOnePaint() {
    ASSERT_TRUE(DispatchUntilPaint());
}

void AnimationWindowTest::Repaint() {
    InvalidateRect(hwnd, nullptr, FALSE);
    PumpOnePaint();
}
