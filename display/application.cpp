/*
 * Runs the animation window from its class registration to the end of its message loop.
 * RunAnimation makes the shared arrays first, then starts the timer, whose callback computes a
 * frame and invalidates the window; the WM_PAINT that follows draws that frame through OnPaint.
 * Ticks and paints are both dispatched by this one loop, so they take turns on the arrays without
 * a lock. A closing key posts WM_CLOSE, whose default handling destroys the window, and OnDestroy
 * then ends the loop with code 0.
 */
#include "display/application.h"

#include <new>

#include "display/frame_clock.h"
#include "display/renderer.h"
#include "sim/star_field.h"

UINT timerPeriodMs = TIMER_PERIOD_MS;

namespace {

// The system colour brush of the desktop.
HBRUSH DesktopBrush() {
    // A window class takes a system colour as its index plus one in place of a brush handle, so
    // there is no brush to delete.
    return reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BACKGROUND + 1));
}

void FreeArrays() {
    delete[] stars;
    delete[] previousImages;
    delete[] currentImages;
    delete[] paintList;
    // CreateArrays tests these pointers to learn how far it got, so a stale one would let it run
    // on after a failed allocation.
    stars = nullptr;
    previousImages = nullptr;
    currentImages = nullptr;
    paintList = nullptr;
}

// The star field, both image buffers and the renderer's list, in that
// order, each as large as starCount asks. On failure nothing stays
// allocated.
bool CreateArrays() {
    const size_t images = static_cast<size_t>(ImageCount());
    stars = new (std::nothrow) Star[static_cast<size_t>(starCount)];
    if (stars != nullptr) previousImages = new (std::nothrow) ImagePoint[images];
    if (previousImages != nullptr) currentImages = new (std::nothrow) ImagePoint[images];
    if (currentImages != nullptr) paintList = new (std::nothrow) uint32_t[images];
    if (paintList != nullptr) return true;
    // Arrays not reached are still null, which delete[] accepts.
    FreeArrays();
    return false;
}

LRESULT OnDestroy() {
    PostQuitMessage(0);
    return 0;
}

LRESULT OnPaint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    PaintFrame(hdc);
    EndPaint(hwnd, &ps);
    return 0;
}

LRESULT OnChar(HWND hwnd, WPARAM character) {
    if (character == CLOSE_KEY || character == ESCAPE_KEY) PostMessageA(hwnd, WM_CLOSE, 0, 0);
    return 0;
}

}  // namespace

void RegisterAnimationClass(HINSTANCE hInstance, WNDPROC windowProc, LPCSTR className,
                            HBRUSH background) {
    WNDCLASSEXA wc;
    wc.cbSize = sizeof(WNDCLASSEXA);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = windowProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInstance;
    wc.hIcon = nullptr;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = className;
    wc.hIconSm = nullptr;
    RegisterClassExA(&wc);
}

void RegisterWindowClass(HINSTANCE hInstance) {
    RegisterAnimationClass(hInstance, WindowProc, WINDOW_CLASS_NAME, DesktopBrush());
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            return OnDestroy();
        case WM_PAINT:
            return OnPaint(hwnd);
        case WM_CHAR:
            return OnChar(hwnd, wParam);
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

int RunAnimation(HWND hwnd) {
    if (!CreateArrays()) {
        DestroyWindow(hwnd);
        return EXIT_FAILED;
    }
    SetTimer(hwnd, TIMER_ID, timerPeriodMs, OnTimerTick);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }

    // The timer goes first, because its callback writes into the arrays freed next.
    KillTimer(hwnd, TIMER_ID);
    FreeArrays();
    return static_cast<int>(msg.wParam);
}
