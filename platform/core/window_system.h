// The machinery shared by our window systems: classes, windows, update
// regions, the message queue and its order, timers, painting and pixels.
//
// How a host runs the program: its main() makes a back end and calls
// RunProgram, which installs the back end, calls the program's WinMain with
// the show command and uninstalls the back end when WinMain returns; nothing
// else calls WinMain. From then on the program sees only the Win32 subset,
// and this core turns those calls into calls of the back end. GetMessageA
// calls Wait when nothing is ready: a back end may block there until the
// deadline or until input arrives, and must not return early forever.
//
// A back end implements the pure virtual functions of Backend: the screen's
// size, a millisecond clock, the calendar second, the desktop colour, input
// (PollInput, Wait), a native window's life (create, destroy, place), the
// surface that holds a window's pixels, and showing a finished paint. The
// rest have defaults: timers run at the period asked, and the paint hooks
// hear nothing. Only the back ends include this header.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32.h"

namespace window_system {

constexpr uint64_t NO_DEADLINE = UINT64_MAX;

// Where a window's client pixels live: 0x00RRGGBB words, `pitch` words a
// row. Client pixel (0, 0) is surface pixel (originX, originY).
struct Surface {
    uint32_t* pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    int originX = 0;
    int originY = 0;
};

// One window as the back end sees it.
struct WindowView {
    HWND hwnd = nullptr;
    // A child window's position is in its parent's client coordinates.
    HWND parent = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Where client pixel (0, 0) is on the screen.
    int screenX = 0;
    int screenY = 0;
    bool visible = false;
    DWORD style = 0;
};

// The arguments of one CreateWindowExA call. A string argument that names
// a resource by number reads "#N", and a null one "<null>".
struct WindowCreation {
    DWORD exStyle;
    std::string className;
    std::string title;
    DWORD style;
    int x;
    int y;
    int width;
    int height;
    HWND parent;
    HMENU menu;
    HINSTANCE instance;
    LPVOID param;
};

class Backend {
  public:
    virtual ~Backend() = default;

    virtual int ScreenWidth() = 0;
    virtual int ScreenHeight() = 0;
    // Milliseconds since the window system started; the tick count is its
    // low 32 bits.
    virtual uint64_t NowMs() = 0;
    virtual uint32_t CalendarSeconds() = 0;
    virtual COLORREF DesktopColour() = 0;
    // The rectangle that covers every monitor.
    virtual RECT VirtualScreen() { return RECT{0, 0, ScreenWidth(), ScreenHeight()}; }
    // The mouse cursor was shown or hidden.
    virtual void CursorShown(bool /*shown*/) {}
    // Shows a message box until the user closes it; answers the button.
    virtual int MessageBox(HWND /*owner*/, const char* /*text*/, const char* /*caption*/,
                           UINT /*type*/) {
        return IDOK;
    }
    // The period a timer really runs at, after Win32's clamping.
    virtual UINT TimerPeriod(UINT requestedMs) { return requestedMs; }
    // A timer's WM_TIMER is being handed to the program.
    virtual void TimerFired() {}

    // A class was registered (its record's strings live only during the
    // call), or a window is about to be created.
    virtual void ClassRegistered(const WNDCLASSEXA& /*record*/) {}
    virtual void WindowCreationAsked(const WindowCreation& /*call*/) {}

    // Gathers input without waiting, handing it over with QueueCharacter and
    // QueueClose.
    virtual void PollInput() = 0;
    // Waits until input arrives or the clock reaches `deadlineMs`
    // (NO_DEADLINE: until input).
    virtual void Wait(uint64_t deadlineMs) = 0;

    virtual bool CreateNativeWindow(const WindowView& window) = 0;
    virtual void DestroyNativeWindow(const WindowView& window) = 0;
    // The window was shown, hidden, moved or resized.
    virtual void PlaceNativeWindow(const WindowView& window) = 0;
    virtual Surface SurfaceOf(const WindowView& window) = 0;

    // A paint of `window` began on the client rectangle `area`. Answers
    // whether PixelSet should hear of every pixel of this paint.
    virtual bool PaintBegun(const WindowView& /*window*/, const RECT& /*area*/) { return false; }
    // A pixel was set in client coordinates; `drawn` is false when it fell
    // outside the window or the paint region.
    virtual void PixelSet(int /*x*/, int /*y*/, COLORREF /*colour*/, bool /*drawn*/) {}
    // The paint ended; the `count` rectangles of `changed` cover the client
    // pixels it wrote, in small tiles, so that a few scattered pixels cost
    // only their own neighbourhood to show.
    virtual void PaintEnded(const WindowView& window, const RECT* changed, int count) = 0;
};

// Runs the program on `backend`: installs it, calls WinMain with
// `showCommand`, uninstalls it and answers WinMain's exit code.
int RunProgram(Backend& backend, int showCommand);

// The instance handle the program's WinMain is given.
extern const HINSTANCE PROGRAM_INSTANCE;

// Makes `backend` the window system, discarding every class, window, timer
// and message of the previous one. nullptr leaves none.
void Install(Backend* backend);

// Input from the back end, in the order it happened. The mouse is given in
// screen coordinates and goes to the active window; so does a change of
// the active application.
void QueueCharacter(unsigned char character);
void QueueClose(HWND hwnd);
// A close request for every top-level window, as when the session ends or
// the host is told to stop.
void QueueCloseOfEveryWindow();
void QueueMouse(UINT message, int screenX, int screenY);
void QueueActivation(bool active);

// The window was destroyed from outside the program: it gets WM_DESTROY as
// if DestroyWindow had been called, and the back end is asked to let go of
// it as usual.
void DestroyFromSystem(HWND hwnd);

// Marks part of a window invalid as the system does when it is exposed.
void InvalidateFromSystem(HWND hwnd, const RECT& area, bool erase);

constexpr uint32_t ToPixel(COLORREF colour) {
    return (static_cast<uint32_t>(GetRValue(colour)) << 16) |
           (static_cast<uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
}

constexpr COLORREF FromPixel(uint32_t pixel) {
    return RGB(static_cast<BYTE>(pixel >> 16), static_cast<BYTE>(pixel >> 8),
               static_cast<BYTE>(pixel));
}

}  // namespace window_system
