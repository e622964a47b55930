// The SDL back end's one class, for the files of this folder; the events
// and input are in sdl_events.cpp.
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
    explicit SdlBackend(const window_system::ScreenRequest& request)
        : windowed_(request.kind == window_system::ScreenRequest::Kind::Window) {
        // The plain software framebuffer: the accelerated path costs a large
        // share of a core for what is only a few changed pixels a frame.
        // Short of descriptors SDL fails saying only that no driver worked,
        // and D-Bus inside it may abort: it is not started then.
        rlimit descriptors{};
        if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 &&
            descriptors.rlim_cur < static_cast<rlim_t>(MIN_DESCRIPTORS)) {
            std::fprintf(stderr,
                         "orvelix: no display could be opened: too few file descriptors allowed "
                         "(ulimit -n %lu; SDL needs %d)\n",
                         static_cast<unsigned long>(descriptors.rlim_cur), MIN_DESCRIPTORS);
            return;
        }
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "1");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // Without a Wayland session, probing for one only prints noise.
        const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
        if (wayland == nullptr || *wayland == '\0') SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
#if defined(SDL_VIDEO_DRIVER_X11)
        // Installed before SDL's own, which hands on to it and puts it back
        // when SDL closes the display.
        previousXErrorHandler = XSetErrorHandler(IgnoreErrorsOfDestroyedWindows);
        XSetIOErrorHandler(EndOnLostConnection);
#endif
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            // Where nothing names a display, SDL's reason is only the last
            // driver it tried.
            const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
            bool named = false;
            for (const char* name : names) {
                const char* value = SDL_getenv(name);
                named |= value != nullptr && *value != '\0';
            }
            if (!MemoryToSpare())
                std::fputs("orvelix: no display could be opened: not enough memory\n", stderr);
            else if (named)
                Complain("no display could be opened");
            else
                std::fputs(
                    "orvelix: no display could be opened: neither DISPLAY nor WAYLAND_DISPLAY is "
                    "set\n",
                    stderr);
            return;
        }
        initialised_ = true;
        if (!OnRealDisplay()) return;
        ready_ = true;
        // SDL's wayland driver has no plain framebuffer: there only the one
        // drawn through the GPU shows anything.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver != nullptr && SDL_strcmp(driver, "wayland") == 0)
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
#if defined(SDL_VIDEO_DRIVER_X11)
        // The X events of our windows, to see one destroyed from outside.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
        SDL_Rect bounds;
        if (windowed_) {
            // The screen the program sees is the window's inside.
            screenWidth_ = request.width;
            screenHeight_ = request.height;
        } else if (SDL_GetDisplayBounds(0, &bounds) == 0) {
            screenWidth_ = bounds.w;
            screenHeight_ = bounds.h;
        } else {
            Complain("the primary display's size is unknown");
        }
        arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
        if (arrow_ != nullptr) SDL_SetCursor(arrow_);
        SDL_ShowCursor(SDL_ENABLE);
        SDL_StartTextInput();
    }

    // Whether SDL opened a display to show the animation on.
    bool Ready() const {
        return ready_;
    }

    ~SdlBackend() override {
        for (NativeWindow& w : windows_) Release(w);
        if (arrow_ != nullptr) SDL_FreeCursor(arrow_);
        if (initialised_) SDL_Quit();
    }

    int ScreenWidth() override {
        return screenWidth_;
    }
    int ScreenHeight() override {
        return screenHeight_;
    }

    uint64_t NowMs() override {
        return MonotonicMs();
    }
    uint32_t CalendarSeconds() override {
        return CalendarNow();
    }

    // The program's desktop colour: black, as most desktops behind a
    // full-screen animation are.
    COLORREF DesktopColour() override {
        return 0;
    }

    void PollInput() override;

    void Wait(uint64_t deadlineMs) override;

    bool CreateNativeWindow(const WindowView& view, const window_system::WindowCreation& /*call*/,
                            const WNDCLASSEXA& /*windowClass*/) override {
        if (!ready_) return false;
        NativeWindow w;
        w.hwnd = view.hwnd;
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if (windowed_) {
            // An ordinary window of the desktop, whatever style the program asks.
            w.window =
                SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 std::max(view.width, 1), std::max(view.height, 1), flags);
        } else {
            if (view.style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
            if (CoversScreen(view)) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
            w.window = SDL_CreateWindow(WINDOW_TITLE, view.x, view.y, std::max(view.width, 1),
                                        std::max(view.height, 1), flags);
        }
        if (w.window == nullptr) {
            Complain("the window could not be created");
            return false;
        }
        if (!Resize(w, view)) {
            Release(w);
            return false;
        }
        // A window whose pixels cannot be shown would run blind.
        if (SDL_GetWindowSurface(w.window) == nullptr) {
            Complain("the window's pixels cannot be shown");
            Release(w);
            return false;
        }
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
#if defined(SDL_VIDEO_DRIVER_X11)
        if (SDL_GetWindowWMInfo(w.window, &info) && info.subsystem == SDL_SYSWM_X11)
            w.xWindow = info.info.x11.window;
#endif
        windows_.push_back(w);
        return true;
    }

    void DestroyNativeWindow(const WindowView& view) override {
        for (auto w = windows_.begin(); w != windows_.end(); ++w) {
            if (w->hwnd == view.hwnd) {
                Release(*w);
                windows_.erase(w);
                return;
            }
        }
    }

    void PlaceNativeWindow(const WindowView& view) override {
        NativeWindow* w = Find(view.hwnd);
        if (w == nullptr || w->gone) return;
        if (windowed_) {
            // The user places an ordinary window; it keeps the size it was made with.
            if (view.visible)
                SDL_ShowWindow(w->window);
            else
                SDL_HideWindow(w->window);
            return;
        }
        const bool fullScreen = CoversScreen(view);
        SDL_SetWindowFullscreen(w->window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        if (!fullScreen) {
            SDL_SetWindowPosition(w->window, view.x, view.y);
            SDL_SetWindowSize(w->window, std::max(view.width, 1), std::max(view.height, 1));
        }
        Resize(*w, view);
        if (view.visible) {
            SDL_ShowWindow(w->window);
            SDL_RaiseWindow(w->window);
        } else {
            SDL_HideWindow(w->window);
        }
    }

    window_system::Surface SurfaceOf(const WindowView& view) override {
        NativeWindow* w = Find(view.hwnd);
        if (w == nullptr || w->backing == nullptr) return {};
        return window_system::Surface{static_cast<uint32_t*>(w->backing->pixels),
                                      w->backing->pitch / 4,
                                      w->backing->w,
                                      w->backing->h,
                                      0,
                                      0};
    }

    void PaintEnded(const WindowView& view, const RECT* changed, int count) override {
        NativeWindow* w = Find(view.hwnd);
        if (w == nullptr || count == 0) return;
        areas_.clear();
        for (int i = 0; i < count; ++i) {
            const RECT& r = changed[i];
            areas_.push_back(SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top});
        }
        Present(*w, areas_.data(), count);
    }

  private:
    // With no display to reach, SDL falls back to drivers that show nothing;
    // unless the user asked for one of them, that is no display at all.
    bool OnRealDisplay() {
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        const bool invisible = driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 ||
                                                     SDL_strcmp(driver, "dummy") == 0);
        if (!invisible || (asked != nullptr && *asked != '\0')) return true;
        std::fprintf(stderr,
                     "orvelix: no display could be opened: SDL found no window system to show "
                     "the animation on (is DISPLAY or WAYLAND_DISPLAY set?)\n");
        return false;
    }

    bool CoversScreen(const WindowView& view) const {
        return view.x <= 0 && view.y <= 0 && view.x + view.width >= screenWidth_ &&
               view.y + view.height >= screenHeight_;
    }

    NativeWindow* Find(HWND hwnd) {
        for (NativeWindow& w : windows_) {
            if (w.hwnd == hwnd) return &w;
        }
        return nullptr;
    }

    NativeWindow* Find(Uint32 sdlWindowId) {
        for (NativeWindow& w : windows_) {
            if (SDL_GetWindowID(w.window) == sdlWindowId) return &w;
        }
        return nullptr;
    }

    // Gives the window a backing surface of its client size, keeping what
    // the old one held where the two overlap.
    bool Resize(NativeWindow& w, const WindowView& view) {
        const int width = std::max(view.width, 1), height = std::max(view.height, 1);
        if (w.backing != nullptr && w.backing->w == width && w.backing->h == height) return true;
        SDL_Surface* backing =
            SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
        if (backing == nullptr) {
            Complain("the window's pixels could not be allocated");
            return false;
        }
        SDL_FillRect(backing, nullptr, 0);
        if (w.backing != nullptr) {
            SDL_BlitSurface(w.backing, nullptr, backing, nullptr);
            SDL_FreeSurface(w.backing);
        }
        w.backing = backing;
        return true;
    }

    void Release(NativeWindow& w) {
        if (w.backing != nullptr) SDL_FreeSurface(w.backing);
        if (w.window != nullptr) SDL_DestroyWindow(w.window);
        w.backing = nullptr;
        w.window = nullptr;
    }

    // Copies `count` areas of the backing surface to the screen.
    void Present(NativeWindow& w, const SDL_Rect* areas, int count) {
        if (w.gone) return;
        SDL_Surface* screen = SDL_GetWindowSurface(w.window);
        if (screen == nullptr) return;
        for (int i = 0; i < count; ++i) {
            SDL_Rect source = areas[i], target = areas[i];
            SDL_BlitSurface(w.backing, &source, screen, &target);
        }
        SDL_UpdateWindowSurfaceRects(w.window, areas, count);
    }

    void Handle(const SDL_Event& event);

#if defined(SDL_VIDEO_DRIVER_X11)
    void HandleXEvent(const XEvent& event);
#endif

    void DestroyedFromOutside(unsigned long xWindow);

    void HandleWindowEvent(const SDL_WindowEvent& event);

    const bool windowed_;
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
