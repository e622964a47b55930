// The X11 back end's events and input: reading the connection, waiting in
// poll(), keys, close requests, stop signals, a guest window's new size,
// and windows destroyed from outside.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>
#include <poll.h>

#include "platform/posix/clock.h"
#include "platform/posix/stop_signals.h"
#include "platform/x11/x11_backend.h"

namespace x11 {
namespace {

constexpr std::chrono::milliseconds CONNECTION_ASK_INTERVAL{1};
// The longest wait that leaves the connection unwatched: one frame.
constexpr uint64_t UNWATCHED_WAIT_MAX_MS = 50;

}  // namespace

// Reads what the server has sent without blocking: the connection is asked
// only when it has something to read, and at most once a millisecond, since
// the program gathers input several times a frame and each ask is a system
// call.
void X11Backend::PollInput() {
    HandleStopSignal();
    int mode = QueuedAlready;
    const auto now = std::chrono::steady_clock::now();
    if (now - connectionAsked_ >= CONNECTION_ASK_INTERVAL) {
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        if (poll(&fd, 1, 0) > 0) mode = QueuedAfterReading;
        connectionAsked_ = now;
    }
    HandleEvents(XEventsQueued(display_, mode));
}

// Waits in one poll() for the deadline, a stop signal or the server. A put's
// completion comes back a moment after the flush, and waking for it alone
// would be a second wake-up a frame, which where waking is dear (on a
// virtual machine) costs more than the frame's drawing: while one is on its
// way and the deadline is at most a frame away, the connection is left
// unwatched and read when the wait ends. Input then waits at most a frame,
// as in an animation that reads its events between frames; a stop signal
// does not wait.
void X11Backend::Wait(uint64_t deadlineMs) {
    DestroyReleasedWindows();
    XFlush(display_);
    if (XEventsQueued(display_, QueuedAlready) > 0) return PollInput();
    const bool unwatched = putsUnfinished_ > 0 && deadlineMs != window_system::NO_DEADLINE &&
                           deadlineMs <= MonotonicMs() + UNWATCHED_WAIT_MAX_MS;
    // A stop not yet handed over is handed over without a wait.
    const Woken woken = WaitForStopOrInput(unwatched ? -1 : ConnectionNumber(display_), deadlineMs,
                                           StopSignalled() && !stopQueued_);
    // The poll has just asked what it watched: the connection is read only
    // when it has something (or when the poll failed and could not say),
    // and always after a wait that left it unwatched.
    HandleStopSignal();
    connectionAsked_ = std::chrono::steady_clock::now();
    const bool readable = woken.failed || unwatched || woken.connection != 0;
    HandleEvents(XEventsQueued(display_, readable ? QueuedAfterReading : QueuedAlready));
}

void X11Backend::HandleEvents(int count) {
    XEvent event;
    for (int i = 0; i < count; ++i) {
        XNextEvent(display_, &event);
        Handle(event);
    }
}

void X11Backend::Handle(XEvent& event) {
    if (event.type == completionEvent_) {
        if (putsUnfinished_ > 0) --putsUnfinished_;
        return;
    }
    switch (event.type) {
        case KeyPress:
            HandleKey(event.xkey);
            break;
        case ClientMessage:
            if (event.xclient.message_type == protocols_ &&
                static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_)
                QueueCloseOf(event.xclient.window);
            break;
        case Expose:
            for (NativeWindow& w : windows_) {
                if (w.window != event.xexpose.window) continue;
                // Restored from the window's own pixels, without a paint.
                const RECT area{event.xexpose.x, event.xexpose.y,
                                event.xexpose.x + event.xexpose.width,
                                event.xexpose.y + event.xexpose.height};
                Present(w, area);
            }
            break;
        case ConfigureNotify:
            if ((guestWindow_ != 0 && event.xconfigure.window == guestWindow_) ||
                (windowed_ && FindWindow(event.xconfigure.window) != nullptr))
                ScreenWindowResized(event.xconfigure.width, event.xconfigure.height);
            else if (event.xconfigure.window == RootWindow(display_, screen_))
                ScreenChanged(event);
            break;
        case DestroyNotify:
            DestroyedFromOutside(event.xdestroywindow.window);
            break;
        case MapNotify:
        case UnmapNotify:
            if (NativeWindow* w = FindWindow(event.xany.window)) {
                w->mapped = event.type == MapNotify;
                // A window mapped again is seen again until told otherwise.
                if (w->mapped) w->fullyObscured = false;
            }
            break;
        case VisibilityNotify:
            if (NativeWindow* w = FindWindow(event.xvisibility.window))
                w->fullyObscured = event.xvisibility.state == VisibilityFullyObscured;
            break;
        case PropertyNotify:
            if (event.xproperty.atom != netWmState_) break;
            if (NativeWindow* w = FindWindow(event.xproperty.window)) ReadWindowState(*w);
            break;
        default:
            if (randrEvent_ >= 0 && event.type == randrEvent_ + RRScreenChangeNotify)
                ScreenChanged(event);
            if (saverEvent_ >= 0 && event.type == saverEvent_ + ScreenSaverNotify)
                screenBlanked_ =
                    reinterpret_cast<XScreenSaverNotifyEvent&>(event).state == ScreenSaverOn;
            break;
    }
}

// Characters as typed, whatever the layout; the program reads single-byte
// characters only. With Alt held a key is a system key, and with the
// Windows key a shortcut, neither of them a character.
void X11Backend::HandleKey(XKeyEvent& key) {
    if (key.state & (Mod1Mask | Mod4Mask)) return;
    char text[16];
    KeySym symbol;
    const int length = XLookupString(&key, text, sizeof text, &symbol, nullptr);
    for (int i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) window_system::QueueCharacter(byte);
    }
}

void X11Backend::QueueCloseOf(Window window) {
    for (const NativeWindow& w : windows_) {
        if (w.window == window) window_system::QueueClose(w.hwnd);
    }
}

// A stop signal closes every window, as the window manager's close does.
void X11Backend::HandleStopSignal() {
    if (!StopSignalled() || stopQueued_) return;
    stopQueued_ = true;
    window_system::QueueStop();
}

// The guest window has a new size: the program starts again on it.
// The full screen's size or monitors changed: Xlib learns the new size,
// and a new primary monitor starts the program again there.
void X11Backend::ScreenChanged(XEvent& event) {
    XRRUpdateConfiguration(&event);
    if (ReadPrimaryMonitor()) window_system::QueueRestart();
}

void X11Backend::ScreenWindowResized(int width, int height) {
    if (width == screenWidth_ && height == screenHeight_) return;
    screenWidth_ = width;
    screenHeight_ = height;
    window_system::QueueRestart();
}

NativeWindow* X11Backend::FindWindow(Window window) {
    for (NativeWindow& w : windows_)
        if (w.window == window && !w.gone) return &w;
    return nullptr;
}

// Minimised, as a window manager that keeps such windows mapped says it.
void X11Backend::ReadWindowState(NativeWindow& w) {
    w.minimised = false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, w.window, netWmState_, 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) w.minimised |= atoms[i] == netWmStateHidden_;
    }
    if (data != nullptr) XFree(data);
}

// Nothing can be seen while the server blanks the screen, or while every
// window of the program is unmapped, minimised or wholly covered. A server
// with a compositing manager reports every window as uncovered.
bool X11Backend::Shown() {
    if (screenBlanked_) return false;
    bool any = false;
    for (const NativeWindow& w : windows_) {
        if (w.gone || w.window == 0) continue;
        any = true;
        if (w.mapped && !w.fullyObscured && !w.minimised) return true;
    }
    return !any;
}

// As on Win32, a window destroyed under the program gets WM_DESTROY. That
// destroys its native window, which leaves windows_, so the window is found
// first and the list is not walked meanwhile.
void X11Backend::DestroyedFromOutside(Window window) {
    HWND hwnd = nullptr;
    for (NativeWindow& w : windows_) {
        if (w.window != window || w.gone) continue;
        if (w.borrowed) guestWindow_ = 0;
        w.gone = true;
        anXWindowWasLost = true;
        hwnd = w.hwnd;
        break;
    }
    if (hwnd != nullptr) window_system::DestroyFromSystem(hwnd);
}

}  // namespace x11
