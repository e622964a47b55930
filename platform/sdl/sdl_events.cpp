// The SDL back end's events and input: characters from text input and a
// few named keys, close and quit requests, exposure, and windows destroyed
// from outside.
#include <unistd.h>

#include <cerrno>

#include "platform/exit_codes.h"
#include "platform/posix/stop_signals.h"
#include "platform/sdl/sdl_backend.h"

namespace sdl {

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

int EndOnLostConnection(Display* /*display*/) {
    std::fputs(errno == ENOMEM ? "orvelix: not enough memory\n"
                               : "orvelix: the connection to the X server was lost\n",
               stderr);
    _exit(EXIT_FAILED);
}
#endif

// The message loop asks several times per frame, and every wait already
// watches for input; between waits, asking the X server more often than
// this only costs system calls.
void SdlBackend::PollInput() {
    // A stop signal interrupts no wait of SDL's: it is seen here, at the
    // latest after the next timer.
    if (StopSignalled()) window_system::QueueStop();
    const uint64_t now = NowMs();
    if (now - lastPollMs_ < INPUT_POLL_INTERVAL_MS) return;
    lastPollMs_ = now;
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event);
}

void SdlBackend::Wait(uint64_t deadlineMs) {
    SDL_Event event;
    const int timeout = PollTimeoutUntil(deadlineMs);
    if (timeout == 0) return;
    const int got = timeout < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout);
    if (got) Handle(event);
    lastPollMs_ = NowMs();
}

void SdlBackend::Handle(const SDL_Event& event) {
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
void SdlBackend::HandleXEvent(const XEvent& event) {
    if (event.type == DestroyNotify) DestroyedFromOutside(event.xdestroywindow.window);
}
#endif

// As on Win32, a window destroyed under the program gets WM_DESTROY.
// That destroys its native window, which leaves windows_, so the window
// is found first and the list is not walked meanwhile.
void SdlBackend::DestroyedFromOutside(unsigned long xWindow) {
    HWND hwnd = nullptr;
    for (NativeWindow& w : windows_) {
        if (w.xWindow != xWindow || w.gone) continue;
        w.gone = true;
#if defined(SDL_VIDEO_DRIVER_X11)
        anXWindowWasLost = true;
#endif
        hwnd = w.hwnd;
        break;
    }
    if (hwnd != nullptr) window_system::DestroyFromSystem(hwnd);
}

void SdlBackend::HandleWindowEvent(const SDL_WindowEvent& event) {
    NativeWindow* w = Find(event.windowID);
    if (w == nullptr) return;
    if (event.event == SDL_WINDOWEVENT_CLOSE) {
        window_system::QueueClose(w->hwnd);
    } else if (event.event == SDL_WINDOWEVENT_SIZE_CHANGED && windowed_ &&
               (event.data1 != screenWidth_ || event.data2 != screenHeight_)) {
        // The user gave the ordinary window a new size: the program
        // starts again on a screen of that size.
        screenWidth_ = std::max(event.data1, 1);
        screenHeight_ = std::max(event.data2, 1);
        window_system::QueueRestart();
    } else if (event.event == SDL_WINDOWEVENT_EXPOSED ||
               event.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        // The window system restores the window from its own copy.
        const SDL_Rect whole{0, 0, w->backing->w, w->backing->h};
        Present(*w, &whole, 1);
    }
}

}  // namespace sdl
