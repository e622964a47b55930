// The machinery shared by our window systems: classes, windows, update
// regions, the message queue and its order, timers, painting and pixels.
//
// A host (hosts/) makes a window system, a Backend, and runs the program on
// it; the program sees only the Win32 subset, and this core turns those
// calls into calls of the installed back end. GetMessageA calls Wait when
// nothing is ready: a back end may block there until the deadline or until
// input arrives, and must not return early forever.
//
// A back end implements the pure virtual functions of Backend: the screen's
// size, a millisecond clock, the calendar second, the desktop colour, input
// (PollInput, Wait), a native window's life (create, destroy, place), the
// surface that holds a window's pixels, and showing a finished paint. The
// rest have defaults. Window systems include this header; the program never
// does.
#pragma once

#include <cstdint>
#include <string>

#include "platform/posix/clock.h"
#include "platform/win32.h"

namespace window_system {

struct UnfilledTiles;

// Where a window's client pixels live: 0x00RRGGBB words, `pitch` words a
// row. Client pixel (0, 0) is surface pixel (originX, originY). `unfilled`,
// where the back end keeps any, marks the tiles still to be filled with a
// colour (platform/core/unfilled_tiles.h).
struct Surface {
    uint32_t* pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    int originX = 0;
    int originY = 0;
    UnfilledTiles* unfilled = nullptr;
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
    // Where the display scales its pictures up (a HiDPI output), its device
    // pixels a side to one of its ordinary pixels: the pixel size a host
    // takes when none is given, so that the stars look as they do at scale
    // 1. The screen's size is in device pixels all the same.
    virtual int ScreenScale() { return 1; }
    // Where the screen is a window a host handed over (a preview pane), the
    // area of the monitor it lies on, in the same pixels; 0 where the
    // screen is a window of its own, or the monitor is unknown.
    virtual uint64_t HostMonitorArea() { return 0; }
    // The mouse cursor was shown or hidden.
    virtual void CursorShown(bool /*shown*/) {}
    // Shows a message box until the user closes it; answers the button.
    virtual int MessageBox(HWND /*owner*/, const char* /*text*/, const char* /*caption*/,
                           UINT /*type*/) {
        return IDOK;
    }
    // The period a timer really runs at, after Win32's clamping.
    virtual UINT TimerPeriod(UINT requestedMs) { return requestedMs; }
    // Whether any of the program's pixels can be seen now, asked when a
    // timer falls due. While none can (the window unmapped, minimised,
    // covered, the screen blanked, no frame asked for), the timer does not
    // fire and the wait has no deadline: nothing is drawn that nobody sees.
    // Once they can, the timer fires once, at once, and the program draws
    // the frame of that moment.
    virtual bool Shown() { return true; }
    // The program is about to start on this back end, for the first time or
    // again after a new screen size: the screen may take its new size now.
    virtual void ProgramStarting() {}

    // Gathers input without waiting, handing it over with QueueCharacter,
    // QueueClose and the like.
    virtual void PollInput() = 0;
    // Waits until input arrives or the clock reaches `deadlineMs`
    // (NO_DEADLINE: until input).
    virtual void Wait(uint64_t deadlineMs) = 0;

    // Makes the native window of `window`, asked for by `call`, of a class
    // registered with `windowClass` (whose lpszClassName is null here: the
    // class's name is call.className). Answers whether it exists.
    virtual bool CreateNativeWindow(const WindowView& window, const WindowCreation& call,
                                    const WNDCLASSEXA& windowClass) = 0;
    virtual void DestroyNativeWindow(const WindowView& window) = 0;
    // The window was shown, hidden, moved or resized.
    virtual void PlaceNativeWindow(const WindowView& window) = 0;
    // Asked once the native window exists: whether the window system will
    // show each of its pixels as a `size` x `size` block of the screen's
    // itself, where it can do so for less than a surface of the screen's
    // pixels enlarged into. If it answers true, the window's surface from
    // then on has ceil(width / size) x ceil(height / size) pixels, and every
    // area handed over (a background fill, a paint's rectangles) is in them;
    // the last row and column of blocks are cut at the window's edge.
    virtual bool EnlargePixels(const WindowView& /*window*/, int /*size*/) { return false; }
    virtual Surface SurfaceOf(const WindowView& window) = 0;
    // The paint under way is about to fill `area` (client coordinates) with
    // `colour`. A back end whose surface already holds that colour there, or
    // marks its tiles unfilled in it, and that shows the area in it by other
    // means (the display filling it) answers true: the core then writes none
    // of those pixels and hands over no rectangle for them. On a large
    // screen this spares writing, and the display reading, every pixel of a
    // fresh window.
    virtual bool TakeBackgroundFill(const WindowView& /*window*/, const RECT& /*area*/,
                                    COLORREF /*colour*/) {
        return false;
    }

    // The paint ended; the `count` rectangles of `changed` cover the client
    // pixels it wrote, in small tiles, so that a few scattered pixels cost
    // only their own neighbourhood to show. They come in this order: the
    // background the paint filled, if any, first; then the written tiles in
    // rows from top to bottom, each row one band of equal top and bottom
    // whose runs go from left to right and do not touch. No two rows
    // overlap, so all but the fill form a banded list of rectangles.
    virtual void PaintEnded(const WindowView& window, const RECT* changed, int count) = 0;
};

// Makes `backend` the window system, discarding every class, window, timer
// and message of the previous one. nullptr leaves none.
void Install(Backend* backend);

// Input from the back end, in the order it happened. The mouse is given in
// screen coordinates and goes to the active window; so does a change of
// the active application.
void QueueCharacter(unsigned char character);
void QueueClose(HWND hwnd);
void QueueMouse(UINT message, int screenX, int screenY);
void QueueActivation(bool active);

// A close request for every top-level window, as when the session ends or
// the user quits the application.
void QueueCloseOfEveryWindow();
// The program is told to stop (a stop signal): every top-level window is
// asked to close, once, and no new start follows.
void QueueStop();
// The screen has a new size: every top-level window is asked to close, and
// the host starts the program again on the new size once it has ended.
void QueueRestart();
// Whether the program now running, or just ended, should start again.
bool RestartQueued();

// The window was destroyed from outside the program: it gets WM_DESTROY as
// if DestroyWindow had been called, and the back end is asked to let go of
// it as usual.
void DestroyFromSystem(HWND hwnd);

// Marks part of a window invalid as the system does when it is exposed.
void InvalidateFromSystem(HWND hwnd, const RECT& area, bool erase);

// A small image a host lays over a top-level window when its paint ends,
// over the program's pixels: a label the program knows nothing of. Its
// pixels are 0x00RRGGBB, `width` a row, at client (x, y).
struct OverlayImage {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    const uint32_t* pixels = nullptr;
};
// Asked at the end of every paint of a top-level window, with the clock:
// answers whether there is an image to lay over it now.
using PaintOverlay = bool (*)(const WindowView& window, uint64_t nowMs, OverlayImage& image);
// Sets the overlay of every window system installed from now on; nullptr
// for none.
void SetPaintOverlay(PaintOverlay overlay);

constexpr uint32_t ToPixel(COLORREF colour) {
    return (static_cast<uint32_t>(GetRValue(colour)) << 16) |
           (static_cast<uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
}

constexpr COLORREF FromPixel(uint32_t pixel) {
    return RGB(static_cast<BYTE>(pixel >> 16), static_cast<BYTE>(pixel >> 8),
               static_cast<BYTE>(pixel));
}

}  // namespace window_system
