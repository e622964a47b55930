// The SDL back end's one class, for the files of this folder: its start and
// end in sdl_window_system.cpp, its windows in sdl_windows.cpp, their pixels
// in sdl_pixels.cpp, the events and input in sdl_events.cpp.
//
// The desktop back end of our window system, on SDL2: the primary display,
// one SDL window per Win32 window with a backing surface that keeps its
// pixels, characters from SDL's text input, and timers served by sleeping in
// SDL's event wait. SDL turns SIGTERM and SIGINT into its quit event.
#pragma once

// Our hosts have a main of their own; SDL must not rename it.
#ifndef SDL_MAIN_HANDLED
#define SDL_MAIN_HANDLED
#endif
#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/core/screen_request.h"
#include "platform/core/window_system.h"
#include "platform/posix/clock.h"

namespace sdl {

using window_system::WindowView;

// How long input may wait while the program is busy and does not wait.
constexpr uint64_t INPUT_POLL_INTERVAL_MS = 10;
// The descriptors SDL needs at start-up, the standard files among them.
constexpr int MIN_DESCRIPTORS = 8;

// The name every window shows the window manager, whatever title the
// program gives it (the full-screen window's is empty).
constexpr const char* WINDOW_TITLE = "Orvelix";

// Keys held with these make no character.
constexpr Uint16 NOT_CHARACTER_MODIFIERS = KMOD_ALT | KMOD_GUI;

struct NativeWindow {
    HWND hwnd = nullptr;
    SDL_Window* window = nullptr;
    // The X window under it, when SDL runs on X11; 0 elsewhere.
    unsigned long xWindow = 0;
    // Destroyed from outside: nothing may be drawn into it any more.
    bool gone = false;
    // The window's pixels, kept here so that an exposed window is restored
    // without a paint.
    SDL_Surface* backing = nullptr;
};

// Says what failed, with SDL's reason when it has one.
void Complain(const char* what);

// Whether a modest block can still be had: what SDL and the libraries under
// it need at start-up. Without it a failure of theirs is for memory.
constexpr size_t SPARE_MEMORY = size_t{1} << 20;
bool MemoryToSpare();

#if defined(SDL_VIDEO_DRIVER_X11)
// Errors of windows destroyed from outside pass in silence; the others go
// to the handler SDL would have used (sdl_events.cpp).
extern XErrorHandler previousXErrorHandler;
int IgnoreErrorsOfDestroyedWindows(Display* display, XErrorEvent* error);
// A connection to the X server that fails (for memory too) ends the program
// with one line and exit 1, as on the X11 window system.
int EndOnLostConnection(Display* display);
#endif

class SdlBackend : public window_system::Backend {
  public:
    explicit SdlBackend(const window_system::ScreenRequest& request);

    // Whether SDL opened a display to show the animation on.
    bool Ready() const { return ready_; }

    ~SdlBackend() override;

    int ScreenWidth() override { return screenWidth_; }
    int ScreenHeight() override { return screenHeight_; }

    uint64_t NowMs() override { return MonotonicMs(); }
    uint32_t CalendarSeconds() override { return CalendarNow(); }

    // The program's desktop colour: black, as most desktops behind a
    // full-screen animation are.
    COLORREF DesktopColour() override { return 0; }

    void PollInput() override;

    void Wait(uint64_t deadlineMs) override;

    bool CreateNativeWindow(const WindowView& view, const window_system::WindowCreation& /*call*/,
                            const WNDCLASSEXA& /*windowClass*/) override;

    void DestroyNativeWindow(const WindowView& view) override;

    void PlaceNativeWindow(const WindowView& view) override;

    window_system::Surface SurfaceOf(const WindowView& view) override;

    void PaintEnded(const WindowView& view, const RECT* changed, int count) override;

  private:
    // With no display to reach, SDL falls back to drivers that show nothing;
    // unless the user asked for one of them, that is no display at all.
    bool OnRealDisplay();

    bool CoversScreen(const WindowView& view) const;

    NativeWindow* Find(HWND hwnd);

    NativeWindow* Find(Uint32 sdlWindowId);

    // Gives the window a backing surface of its client size, keeping what
    // the old one held where the two overlap.
    bool Resize(NativeWindow& w, const WindowView& view);

    void Release(NativeWindow& w);

    // Copies `count` areas of the backing surface to the screen.
    void Present(NativeWindow& w, const SDL_Rect* areas, int count);

    void Handle(const SDL_Event& event);

#if defined(SDL_VIDEO_DRIVER_X11)
    void HandleXEvent(const XEvent& event);
#endif

    void DestroyedFromOutside(unsigned long xWindow);

    void HandleWindowEvent(const SDL_WindowEvent& event);

    const bool windowed_;
    // An ordinary window (--window) outlives a new start on its new size:
    // the program's next window is the same SDL window, as the user sees it.
    NativeWindow kept_;
    bool initialised_ = false;
    bool ready_ = false;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    SDL_Cursor* arrow_ = nullptr;
    std::vector<NativeWindow> windows_;
    std::vector<SDL_Rect> areas_;
    uint64_t lastPollMs_ = 0;
    Uint16 lastKeyModifiers_ = 0;
};

}  // namespace sdl
