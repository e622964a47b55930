// The desktop back end of our window system, on SDL2: the primary display,
// one SDL window per Win32 window with a backing surface that keeps its
// pixels, characters from SDL's text input, and timers served by sleeping in
// SDL's event wait.
//
// As a guest (for a screensaver framework) it draws into an X window it is
// handed instead: the screen is that window, and it touches nothing of the
// window but its pixels. It watches only the window's size, exposure and
// destruction; keys and the pointer are the framework's. SIGTERM, SIGINT
// and SIGHUP close the program, and a new size starts it again.
#include "platform/sdl/sdl_window_system.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <new>
#include <vector>

#include "platform/core/window_system.h"
#include "platform/posix/stop_signals.h"

namespace {

using window_system::WindowView;

// How long input may wait while the program is busy and does not wait.
constexpr uint64_t INPUT_POLL_INTERVAL_MS = 10;

// The title of the window that --window opens.
constexpr const char* WINDOW_TITLE = "Orvelix";

// Keys held with these make no character.
constexpr Uint16 NOT_CHARACTER_MODIFIERS = KMOD_ALT | KMOD_GUI;

struct NativeWindow {
    HWND hwnd = nullptr;
    SDL_Window* window = nullptr;
    // The window is the guest window, which is not ours to destroy.
    bool borrowed = false;
    // The X window under it, when SDL runs on X11; 0 elsewhere.
    unsigned long xWindow = 0;
    // Destroyed from outside: nothing may be drawn into it any more.
    bool gone = false;
    // The window's pixels, kept here so that an exposed window is restored
    // without a paint.
    SDL_Surface* backing = nullptr;
};

void Complain(const char* what) {
    const char* why = SDL_GetError();
    if (why == nullptr || *why == '\0')
        std::fprintf(stderr, "orvelix: %s\n", what);
    else
        std::fprintf(stderr, "orvelix: %s: %s\n", what, why);
}

#if defined(SDL_VIDEO_DRIVER_X11)
// A window of ours can be destroyed from outside at any moment. Until its
// DestroyNotify is seen, SDL goes on asking about it and about windows it
// learnt of through it; afterwards it frees what it made for it. The X
// server answers with errors that are expected then: about windows and
// drawables that no longer exist and, once one of ours is gone, about the
// graphics resources that went with it. Any other error is handled as before.
bool anXWindowWasLost = false;
XErrorHandler previousXErrorHandler = nullptr;

int IgnoreErrorsOfDestroyedWindows(Display* display, XErrorEvent* error) {
    switch (error->error_code) {
        case BadWindow:
        case BadDrawable:
            anXWindowWasLost = true;
            return 0;
        case BadGC:
        case BadPixmap:
        case BadMatch:
            if (anXWindowWasLost) return 0;
            break;
        default:
            break;
    }
    return previousXErrorHandler != nullptr ? previousXErrorHandler(display, error) : 0;
}
#endif

class SdlBackend : public window_system::Backend {
  public:
    explicit SdlBackend(const HostOptions& host)
        : guest_(host.mode == HostMode::GuestWindow), windowed_(host.mode == HostMode::Window) {
        // The plain software framebuffer: the accelerated path costs a large
        // share of a core for what is only a few changed pixels a frame.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "1");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // Without a Wayland session, probing for one only prints noise.
        const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
        if (guest_ || wayland == nullptr || *wayland == '\0')
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (guest_) {
            SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            CatchStopSignals();
        }
#if defined(SDL_VIDEO_DRIVER_X11)
        // Installed before SDL's own, which hands on to it and puts it back
        // when SDL closes the display.
        previousXErrorHandler = XSetErrorHandler(IgnoreErrorsOfDestroyedWindows);
#endif
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            Complain("no display could be opened");
            return;
        }
        ready_ = true;
        if (!OnRealDisplay()) return;
        // SDL's wayland driver has no plain framebuffer: there only the one
        // drawn through the GPU shows anything.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver != nullptr && SDL_strcmp(driver, "wayland") == 0)
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
#if defined(SDL_VIDEO_DRIVER_X11)
        // The X events of our windows, to see one destroyed from outside.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
        if (guest_) {
            SDL_StopTextInput();
            AdoptGuestWindow(host.windowId);
            return;
        }
        SDL_Rect bounds;
        if (windowed_) {
            // The screen the program sees is the window's inside.
            screenWidth_ = host.width;
            screenHeight_ = host.height;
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

    ~SdlBackend() override {
        for (NativeWindow& w : windows_) Release(w);
        if (guestWindow_ != nullptr) SDL_DestroyWindow(guestWindow_);
        if (arrow_ != nullptr) SDL_FreeCursor(arrow_);
        if (ready_) SDL_Quit();
    }

    int ScreenWidth() override {
        return screenWidth_;
    }
    int ScreenHeight() override {
        return screenHeight_;
    }

    // The monotonic clock counts from the system's start, as the tick count does.
    uint64_t NowMs() override {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }

    uint32_t CalendarSeconds() override {
        return static_cast<uint32_t>(std::time(nullptr));
    }

    // The program's desktop colour: black, as most desktops behind a
    // full-screen animation are.
    COLORREF DesktopColour() override {
        return 0;
    }

    // The message loop asks several times per frame, and every wait already
    // watches for input; between waits, asking the X server more often than
    // this only costs system calls.
    void PollInput() override {
        HandleStopSignal();
        const uint64_t now = NowMs();
        if (now - lastPollMs_ < INPUT_POLL_INTERVAL_MS) return;
        lastPollMs_ = now;
        SDL_Event event;
        while (SDL_PollEvent(&event)) Handle(event);
    }

    void Wait(uint64_t deadlineMs) override {
        if (guest_) return WaitAsGuest(deadlineMs);
        SDL_Event event;
        int got;
        if (deadlineMs == window_system::NO_DEADLINE) {
            got = SDL_WaitEvent(&event);
        } else {
            const uint64_t now = NowMs();
            if (deadlineMs <= now) return;
            // Until the due time exactly: a wait that ends early waits again.
            const uint64_t timeout = std::min<uint64_t>(deadlineMs - now, INT_MAX);
            got = SDL_WaitEventTimeout(&event, static_cast<int>(timeout));
        }
        if (got) Handle(event);
        lastPollMs_ = NowMs();
    }

    // A new size starts the program again, unless it was told to stop.
    bool StartsAgain() {
        const bool again = startAgain_ && !StopSignalled();
        startAgain_ = false;
        return again;
    }

    bool CreateNativeWindow(const WindowView& view) override {
        if (!ready_) return false;
        if (guest_) return BorrowGuestWindow(view);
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
            w.window = SDL_CreateWindow("", view.x, view.y, std::max(view.width, 1),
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
        if (w->borrowed) {
            // The guest window stays where and as its owner put it.
            Resize(*w, view);
            return;
        }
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
    // Takes the X window `id` (0: the root window) as the screen.
    void AdoptGuestWindow(unsigned long id) {
#if defined(SDL_VIDEO_DRIVER_X11)
        Display* query = XOpenDisplay(nullptr);
        if (query == nullptr) {
            std::fputs("orvelix: no display could be opened: the X server is not there\n", stderr);
            return;
        }
        if (id == 0) id = DefaultRootWindow(query);
        XWindowAttributes attributes;
        const bool exists = XGetWindowAttributes(query, id, &attributes) != 0;
        XCloseDisplay(query);
        if (!exists) {
            std::fprintf(stderr, "orvelix: no window 0x%lx on this display\n", id);
            return;
        }
        guestWindow_ = SDL_CreateWindowFrom(reinterpret_cast<const void*>(id));
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (guestWindow_ == nullptr || !SDL_GetWindowWMInfo(guestWindow_, &info) ||
            info.subsystem != SDL_SYSWM_X11) {
            Complain("the window to draw in could not be used");
            return;
        }
        // SDL asks for no events of a window it did not make.
        XSelectInput(info.info.x11.display, id, StructureNotifyMask | ExposureMask);
        XFlush(info.info.x11.display);
        guestXWindow_ = id;
        xConnection_ = ConnectionNumber(info.info.x11.display);
        screenWidth_ = attributes.width;
        screenHeight_ = attributes.height;
#else
        (void)id;
        std::fputs("orvelix: this build has no X11 to draw into a given window\n", stderr);
#endif
    }

    // The program's window is the guest window.
    bool BorrowGuestWindow(const WindowView& view) {
        if (guestWindow_ == nullptr || !windows_.empty()) return false;
        NativeWindow w;
        w.hwnd = view.hwnd;
        w.window = guestWindow_;
        w.borrowed = true;
        w.xWindow = guestXWindow_;
        if (!Resize(w, view)) return false;
        windows_.push_back(w);
        return true;
    }

    // Sleeps in poll() on the X connection and the signal pipe, so that a
    // stop signal ends the wait at once.
    void WaitAsGuest(uint64_t deadlineMs) {
        SDL_Event event;
        bool handled = false;
        while (SDL_PollEvent(&event)) {
            Handle(event);
            handled = true;
        }
        if (!handled && !StopSignalled()) {
            int timeout = -1;
            if (deadlineMs != window_system::NO_DEADLINE) {
                const uint64_t now = NowMs();
                // Until the due time exactly: a wait that ends early waits again.
                timeout = deadlineMs <= now
                              ? 0
                              : static_cast<int>(std::min<uint64_t>(deadlineMs - now, INT_MAX));
            }
            pollfd fds[2] = {{xConnection_, POLLIN, 0}, {StopSignalFd(), POLLIN, 0}};
            poll(fds, 2, timeout);
            DrainStopSignals();
            while (SDL_PollEvent(&event)) Handle(event);
        }
        HandleStopSignal();
        lastPollMs_ = NowMs();
    }

    // A stop signal closes every window, as the window manager's close does.
    void HandleStopSignal() {
        if (!StopSignalled() || stopHandled_) return;
        stopHandled_ = true;
        window_system::QueueCloseOfEveryWindow();
    }

    // The guest window has a new size: the program starts again on it.
    void GuestResized(int width, int height) {
        if (width == screenWidth_ && height == screenHeight_) return;
        screenWidth_ = width;
        screenHeight_ = height;
        startAgain_ = true;
        window_system::QueueCloseOfEveryWindow();
    }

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
        if (w.window != nullptr && !w.borrowed) SDL_DestroyWindow(w.window);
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

    void Handle(const SDL_Event& event) {
        switch (event.type) {
            case SDL_TEXTINPUT:
                // Characters as typed, whatever the layout; the program reads
                // single-byte characters only. With Alt held a key is a
                // system key, and with the Windows key a shortcut, neither of
                // them a character. The key press comes just before its text.
                if (lastKeyModifiers_ & NOT_CHARACTER_MODIFIERS) break;
                for (const char* c = event.text.text; *c != '\0'; ++c) {
                    const unsigned char byte = static_cast<unsigned char>(*c);
                    if (byte < 0x80) window_system::QueueCharacter(byte);
                }
                break;
            case SDL_KEYDOWN:
                // Keys whose characters text input does not report.
                lastKeyModifiers_ = event.key.keysym.mod;
                if (event.key.keysym.mod & NOT_CHARACTER_MODIFIERS) break;
                if (event.key.keysym.sym == SDLK_ESCAPE) window_system::QueueCharacter(27);
                if (event.key.keysym.sym == SDLK_RETURN) window_system::QueueCharacter(13);
                if (event.key.keysym.sym == SDLK_BACKSPACE) window_system::QueueCharacter(8);
                if (event.key.keysym.sym == SDLK_TAB) window_system::QueueCharacter(9);
                break;
            case SDL_WINDOWEVENT:
                HandleWindowEvent(event.window);
                break;
            case SDL_QUIT:
                window_system::QueueCloseOfEveryWindow();
                break;
#if defined(SDL_VIDEO_DRIVER_X11)
            case SDL_SYSWMEVENT:
                if (event.syswm.msg->subsystem == SDL_SYSWM_X11)
                    HandleXEvent(event.syswm.msg->msg.x11.event);
                break;
#endif
            default:
                break;
        }
    }

#if defined(SDL_VIDEO_DRIVER_X11)
    void HandleXEvent(const XEvent& event) {
        if (event.type == DestroyNotify) DestroyedFromOutside(event.xdestroywindow.window);
        if (event.type == ConfigureNotify && guestXWindow_ != 0 &&
            event.xconfigure.window == guestXWindow_)
            GuestResized(event.xconfigure.width, event.xconfigure.height);
    }
#endif

    // As on Win32, a window destroyed under the program gets WM_DESTROY.
    void DestroyedFromOutside(unsigned long xWindow) {
        for (NativeWindow& w : windows_) {
            if (w.xWindow != xWindow || w.gone) continue;
            if (w.borrowed) guestWindow_ = nullptr;  // nothing is left to give back
            w.gone = true;
#if defined(SDL_VIDEO_DRIVER_X11)
            anXWindowWasLost = true;
#endif
            window_system::DestroyFromSystem(w.hwnd);
            return;
        }
    }

    void HandleWindowEvent(const SDL_WindowEvent& event) {
        NativeWindow* w = Find(event.windowID);
        if (w == nullptr) return;
        if (event.event == SDL_WINDOWEVENT_CLOSE) {
            window_system::QueueClose(w->hwnd);
        } else if (event.event == SDL_WINDOWEVENT_EXPOSED ||
                   event.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // The window system restores the window from its own copy.
            const SDL_Rect whole{0, 0, w->backing->w, w->backing->h};
            Present(*w, &whole, 1);
        }
    }

    const bool guest_;
    const bool windowed_;
    SDL_Window* guestWindow_ = nullptr;
    unsigned long guestXWindow_ = 0;
    int xConnection_ = -1;
    bool startAgain_ = false;
    bool stopHandled_ = false;
    bool ready_ = false;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    SDL_Cursor* arrow_ = nullptr;
    std::vector<NativeWindow> windows_;
    std::vector<SDL_Rect> areas_;
    uint64_t lastPollMs_ = 0;
    Uint16 lastKeyModifiers_ = 0;
};

}  // namespace

int RunOnSdl(const HostOptions& host) {
    SdlBackend backend(host);
    int exitCode = window_system::RunProgram(backend, SW_SHOWDEFAULT);
    while (backend.StartsAgain()) exitCode = window_system::RunProgram(backend, SW_SHOWDEFAULT);
    return exitCode;
}
