// The program's entry point: start-up in a fixed order, then the animation.
#include "display/application.h"
#include "display/frame_clock.h"
#include "sim/random.h"
#include "sim/star_field.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPSTR /*lpCmdLine*/,
                   int nCmdShow) {
    ResetFrameClock();
    RegisterWindowClass(hInstance);
    SeedRandom(CalendarSeconds());
    screenWidth = GetSystemMetrics(SM_CXSCREEN);
    screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // A screen without pixels has no star field.
    if (screenWidth <= 0 || screenHeight <= 0) return EXIT_FAILED;

    HWND hwnd = CreateWindowExA(0, WINDOW_CLASS_NAME, "", WS_POPUP, 0, 0, screenWidth, screenHeight,
                                nullptr, nullptr, hInstance, nullptr);
    if (hwnd == nullptr) return EXIT_FAILED;
    ShowWindow(hwnd, nCmdShow);
    MoveWindow(hwnd, 0, 0, screenWidth, screenHeight, TRUE);
    UpdateWindow(hwnd);
    return RunAnimation(hwnd);
}
