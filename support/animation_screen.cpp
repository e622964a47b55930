/*
 * Opens a popup window whose WM_PAINT handler runs PaintFrame, then seeds the generator and
 * allocates the stars, image buffers and paint list that simulation and renderer share through
 * globals. Stopping frees those arrays and restores the default settings. Each successful start
 * needs a stop before the next one, because starting puts new arrays over the old pointers.
 */
#include "support/animation_screen.h"

#include "display/frame_clock.h"
#include "display/renderer.h"
#include "sim/random.h"
#include "sim/star_field.h"

namespace {

LRESULT CALLBACK AnimationWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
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

HWND StartAnimationWindow(int width, int height, uint32_t seed) {
    ResetFrameClock();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = AnimationWindowProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BACKGROUND + 1));
    wc.lpszClassName = "ANIMATION";
    if (RegisterClassExA(&wc) == 0) return nullptr;
    HWND hwnd = CreateWindowExA(0, "ANIMATION", "", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                nullptr, nullptr);
    if (hwnd == nullptr) return nullptr;
    ShowWindow(hwnd, SW_SHOWDEFAULT);
    UpdateWindow(hwnd);

    // Seed and screen size come before the stars, since each Star constructor draws from the
    // generator and reduces its first two draws by width and height.
    SeedRandom(seed);
    screenWidth = width;
    screenHeight = height;
    stars = new Star[starCount];
    previousImages = new ImagePoint[ImageCount()];
    currentImages = new ImagePoint[ImageCount()];
    paintList = new uint32_t[ImageCount()];
    return hwnd;
}

void StopAnimationWindow() {
    delete[] stars;
    delete[] previousImages;
    delete[] currentImages;
    delete[] paintList;
    // Null pointers keep a repeated stop from freeing an array twice.
    stars = nullptr;
    previousImages = currentImages = nullptr;
    paintList = nullptr;
    ResetFrameClock();
    // A test that chose other settings leaves the defaults to the next.
    starCount = STAR_COUNT;
    orbitPeriodMs = ORBIT_PERIOD_MS;
    SetLensMass(LENS_MASS);
    eraseColour = 0;
}
