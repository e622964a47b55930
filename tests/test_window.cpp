#include "tests/test_window.h"

#include "display/renderer.h"
#include "sim/frame_clock.h"
#include "sim/random.h"
#include "sim/star_field.h"

namespace {

LRESULT CALLBACK TestWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        PaintFrame(hdc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

bool DispatchUntilPaint() {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        if (msg.message == WM_PAINT) return true;
    }
    return false;
}

void AnimationWindowTest::SetUp() {}

void AnimationWindowTest::StartAnimation(int width, int height, COLORREF desktop, uint32_t seed) {
    ResetFrameClock();
    MemoryScreenSettings settings;
    settings.width = width;
    settings.height = height;
    settings.desktopColour = desktop;
    MemoryStart(settings);

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = TestWindowProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BACKGROUND + 1));
    wc.lpszClassName = "TEST";
    ASSERT_NE(RegisterClassExA(&wc), 0);
    hwnd = CreateWindowExA(0, "TEST", "", WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr,
                           nullptr);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOWDEFAULT);
    UpdateWindow(hwnd);

    SeedRandom(seed);
    screenWidth = width;
    screenHeight = height;
    stars = new Star[STAR_COUNT];
    previousImages = new ImageBuffer;
    currentImages = new ImageBuffer;
}

void AnimationWindowTest::TearDown() {
    delete[] stars;
    delete[] previousImages;
    delete[] currentImages;
    stars = nullptr;
    previousImages = currentImages = nullptr;
    ResetFrameClock();
    MemoryStop();
}

void AnimationWindowTest::PumpOnePaint() {
    ASSERT_TRUE(DispatchUntilPaint());
}

void AnimationWindowTest::Repaint() {
    InvalidateRect(hwnd, nullptr, FALSE);
    PumpOnePaint();
}
