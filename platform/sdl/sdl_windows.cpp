// The SDL back end's windows: one SDL window for each of the program's,
// full screen where the program's covers the screen.
#include "platform/sdl/sdl_backend.h"

namespace sdl {

// Makes, places, looks up and lets go of the SDL windows that stand for the program's, each
// recorded in windows_ under its HWND. Creation adds a record only once the window has its size
// and a surface, so a failure on the way releases it and leaves the list as it was. Placing and
// destroying find the record again by HWND. In windowed mode a window released while a restart is
// queued is parked in kept_, and the next creation takes it over instead of making another.
bool SdlBackend::CreateNativeWindow(const WindowView& view,
                                    const window_system::WindowCreation& /*call*/,
                                    const WNDCLASSEXA& /*windowClass*/) {
    if (!ready_) return false;
    NativeWindow w;
    w.hwnd = view.hwnd;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (windowed_ && kept_.window != nullptr) {
        w = kept_;
        // The copy from kept_ brought the former window's handle with it, so the new one is set
        // again.
        w.hwnd = view.hwnd;
        // Emptied so that one record alone owns the SDL window; a second creation then makes its
        // own.
        kept_ = NativeWindow{};
    } else if (windowed_) {
        // An ordinary window of the desktop, whatever style the program
        // asks, of any size the user gives it.
        w.window = SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    std::max(view.width, 1), std::max(view.height, 1),
                                    flags | SDL_WINDOW_RESIZABLE);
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
    // SDL reads the version from the struct before filling it in, so it must be set ahead of the
    // call.
    SDL_VERSION(&info.version);
#if defined(SDL_VIDEO_DRIVER_X11)
    if (SDL_GetWindowWMInfo(w.window, &info) && info.subsystem == SDL_SYSWM_X11)
        w.xWindow = info.info.x11.window;
#endif
    windows_.push_back(w);
    return true;
}

void SdlBackend::DestroyNativeWindow(const WindowView& view) {
    for (auto w = windows_.begin(); w != windows_.end(); ++w) {
        if (w->hwnd == view.hwnd) {
            Release(*w);
            // Erasing invalidates the iterator, hence the return straight after.
            windows_.erase(w);
            return;
        }
    }
}

void SdlBackend::PlaceNativeWindow(const WindowView& view) {
    NativeWindow* w = Find(view.hwnd);
    if (w == nullptr || w->gone) return;
    if (windowed_) {
        // The user places and sizes an ordinary window.
        if (view.visible)
            SDL_ShowWindow(w->window);
        else
            SDL_HideWindow(w->window);
        return;
    }
    const bool fullScreen = CoversScreen(view);
    // Full screen is left before the position and size are set, since these are meant for an
    // ordinary window.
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

// On a 1920x1080 screen, a 1920x1080 window at (0, 0) covers it; at (-10, 0) its right edge is
// 1910, so it does not.
bool SdlBackend::CoversScreen(const WindowView& view) const {
    return view.x <= 0 && view.y <= 0 && view.x + view.width >= screenWidth_ &&
           view.y + view.height >= screenHeight_;
}

NativeWindow* SdlBackend::Find(HWND hwnd) {
    for (NativeWindow& w : windows_) {
        if (w.hwnd == hwnd) return &w;
    }
    return nullptr;
}

// SDL's events name a window by this id, not by HWND.
NativeWindow* SdlBackend::Find(Uint32 sdlWindowId) {
    for (NativeWindow& w : windows_) {
        if (SDL_GetWindowID(w.window) == sdlWindowId) return &w;
    }
    return nullptr;
}

void SdlBackend::Release(NativeWindow& w) {
    if (w.backing != nullptr) SDL_FreeSurface(w.backing);
    // Cleared before the copy into kept_, which would otherwise carry a freed surface.
    w.backing = nullptr;
    if (windowed_ && w.window != nullptr && !w.gone && window_system::RestartQueued()) {
        kept_ = w;
    } else if (w.window != nullptr) {
        SDL_DestroyWindow(w.window);
    }
    w.backing = nullptr;
    // Whether parked or destroyed, the window no longer belongs to this record.
    w.window = nullptr;
}

}  // namespace sdl
