// The X11 back end of our window system. Each window keeps its pixels in a
// shared-memory image, so a finished paint reaches the screen with one
// XShmPutImage, clipped to the changed rectangles, and a flush; waiting is
// one poll() on the signal pipe and, unless only a put's completion is
// coming before the next frame, the X connection. It has three modes:
// the whole screen, an ordinary window, and a guest window it is handed
// and touches nothing of but its pixels.
#include "platform/x11/x11_window_system.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/exit_codes.h"
#include "platform/posix/clock.h"
#include "platform/posix/display_names.h"
#include "platform/x11/x11_backend.h"

namespace x11 {

bool anXWindowWasLost = false;

namespace {

// While a segment is being attached: whether the server refused it, as one
// on another machine does.
bool attaching = false;
bool attachRefused = false;

// Expected errors pass in silence; any other is said once.
int OnXError(Display* display, XErrorEvent* error) {
    if (attaching) {
        attachRefused = true;
        return 0;
    }
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        anXWindowWasLost = true;
        return 0;
    }
    if (anXWindowWasLost && (error->error_code == BadGC || error->error_code == BadMatch)) return 0;
    static bool said = false;
    if (!said) {
        char text[128];
        XGetErrorText(display, error->error_code, text, sizeof text);
        std::fprintf(stderr, "orvelix: the X server refused a request: %s\n", text);
    }
    said = true;
    return 0;
}

int OnXConnectionLost(Display* /*display*/) {
    std::fputs("orvelix: the connection to the X server was lost\n", stderr);
    _exit(EXIT_FAILED);
}

// Our own windows are of the screen's visual, which must take our pixels.
bool TakesOurPixels(Display* display) {
    const int screen = DefaultScreen(display);
    return DefaultDepth(display, screen) == 24 &&
           VisualTakesOurPixels(display, DefaultVisual(display, screen), 24);
}

// The X screen's monitors, each with whether it is the primary one:
// XRandR's monitors, else Xinerama's heads, else the whole X screen.
struct Monitor {
    RECT area;
    bool primary;
};
std::vector<Monitor> Monitors(Display* display, int screen) {
    std::vector<Monitor> found;
    int event = 0, error = 0, major = 0, minor = 0;
    if (XRRQueryExtension(display, &event, &error) && XRRQueryVersion(display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        XRRMonitorInfo* monitors =
            XRRGetMonitors(display, RootWindow(display, screen), True, &count);
        for (int i = 0; i < count; ++i) {
            const XRRMonitorInfo& m = monitors[i];
            if (m.width > 0 && m.height > 0)
                found.push_back({RECT{m.x, m.y, m.x + m.width, m.y + m.height}, m.primary != 0});
        }
        if (monitors != nullptr) XRRFreeMonitors(monitors);
        if (!found.empty()) return found;
    }
    if (XineramaQueryExtension(display, &event, &error) && XineramaIsActive(display)) {
        int count = 0;
        XineramaScreenInfo* heads = XineramaQueryScreens(display, &count);
        for (int i = 0; i < count; ++i) {
            const XineramaScreenInfo& h = heads[i];
            if (h.width > 0 && h.height > 0)
                found.push_back(
                    {RECT{h.x_org, h.y_org, h.x_org + h.width, h.y_org + h.height}, false});
        }
        if (heads != nullptr) XFree(heads);
        if (!found.empty()) return found;
    }
    found.push_back(
        {RECT{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)}, false});
    return found;
}

}  // namespace

// The primary monitor, as Win32's primary screen: XRandR's primary output,
// else its first monitor, else the first Xinerama head, else the whole X
// screen.
RECT PrimaryMonitor(Display* display, int screen) {
    const std::vector<Monitor> monitors = Monitors(display, screen);
    for (const Monitor& m : monitors)
        if (m.primary) return m.area;
    return monitors.front().area;
}

RECT MonitorAt(Display* display, int screen, int x, int y) {
    const std::vector<Monitor> monitors = Monitors(display, screen);
    for (const Monitor& m : monitors)
        if (x >= m.area.left && x < m.area.right && y >= m.area.top && y < m.area.bottom)
            return m.area;
    return PrimaryMonitor(display, screen);
}

namespace {}  // namespace

bool VisualTakesOurPixels(Display* display, const Visual* visual, int depth) {
    int formats = 0;
    bool thirtyTwoBits = false;
    XPixmapFormatValues* list = XListPixmapFormats(display, &formats);
    for (int i = 0; i < formats; ++i) {
        if (list[i].depth == depth) thirtyTwoBits = list[i].bits_per_pixel == 32;
    }
    if (list != nullptr) XFree(list);
    return thirtyTwoBits && (depth == 24 || depth == 32) && visual->red_mask == 0xFF0000 &&
           visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF &&
           ImageByteOrder(display) == LSBFirst;
}

void BeginAttaching() {
    attaching = true;
    attachRefused = false;
}

bool EndAttaching() {
    attaching = false;
    return !attachRefused;
}

X11Backend::X11Backend(Display* display, const window_system::ScreenRequest& request)
    : display_(display),
      screen_(DefaultScreen(display)),
      guest_(request.kind == window_system::ScreenRequest::Kind::GuestWindow),
      windowed_(request.kind == window_system::ScreenRequest::Kind::Window),
      visual_(DefaultVisual(display, DefaultScreen(display))),
      depth_(DefaultDepth(display, DefaultScreen(display))) {
    deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    netWmState_ = XInternAtom(display_, "_NET_WM_STATE", False);
    netWmStateHidden_ = XInternAtom(display_, "_NET_WM_STATE_HIDDEN", False);
    // Asked of the server first: Xlib warns on standard error when asked
    // for the version of an extension the server does not have.
    int opcode = 0, event = 0, error = 0;
    useSharedMemory_ = XQueryExtension(display_, "MIT-SHM", &opcode, &event, &error) == True;
    if (useSharedMemory_) completionEvent_ = event + ShmCompletion;
    // A screen the server has blanked shows nothing of the program.
    int saverError = 0;
    if (XQueryExtension(display_, "MIT-SCREEN-SAVER", &opcode, &event, &error) == True &&
        XScreenSaverQueryExtension(display_, &saverEvent_, &saverError)) {
        XScreenSaverSelectInput(display_, RootWindow(display_, screen_), ScreenSaverNotifyMask);
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        if (info != nullptr &&
            XScreenSaverQueryInfo(display_, RootWindow(display_, screen_), info) != 0)
            screenBlanked_ = info->state == ScreenSaverOn;
        if (info != nullptr) XFree(info);
    } else {
        saverEvent_ = -1;
    }
    if (guest_) {
        // Its GCs are made on the guest window, for its screen and depth.
        ready_ = AdoptGuestWindow(request.guestWindow);
        return;
    }
    gc_ = XCreateGC(display_, RootWindow(display_, screen_), 0, nullptr);
    changedGc_ = XCreateGC(display_, RootWindow(display_, screen_), 0, nullptr);
    if (windowed_) {
        screenWidth_ = request.width;
        screenHeight_ = request.height;
        ready_ = true;
    } else {
        // A new screen size or monitor layout starts the program again.
        const Window root = RootWindow(display_, screen_);
        XSelectInput(display_, root, StructureNotifyMask);
        int randrError = 0;
        if (XRRQueryExtension(display_, &randrEvent_, &randrError))
            XRRSelectInput(display_, root, RRScreenChangeNotifyMask);
        else
            randrEvent_ = -1;
        ReadPrimaryMonitor();
        ready_ = true;
    }
}

bool X11Backend::ReadPrimaryMonitor() {
    const RECT monitor = PrimaryMonitor(display_, screen_);
    const int width = monitor.right - monitor.left, height = monitor.bottom - monitor.top;
    if (monitor.left == monitorX_ && monitor.top == monitorY_ && width == screenWidth_ &&
        height == screenHeight_)
        return false;
    monitorX_ = monitor.left;
    monitorY_ = monitor.top;
    screenWidth_ = width;
    screenHeight_ = height;
    return true;
}

X11Backend::~X11Backend() {
    for (NativeWindow& w : windows_) Release(w);
    if (blankCursor_ != 0) XFreeCursor(display_, blankCursor_);
    if (changedGc_ != nullptr) XFreeGC(display_, changedGc_);
    if (gc_ != nullptr) XFreeGC(display_, gc_);
    // The released windows are destroyed by the server as it closes the
    // connection, and the screen beneath repainted while the mappings go.
    XCloseDisplay(display_);
    for (Pixels& pixels : retired_) LeavePixelsToTheServer(pixels);
}

uint64_t X11Backend::NowMs() {
    return MonotonicMs();
}

uint32_t X11Backend::CalendarSeconds() {
    return CalendarNow();
}

}  // namespace x11

std::unique_ptr<window_system::Backend> MakeX11WindowSystem(
    const window_system::ScreenRequest& request, bool& unsuitable) {
    unsuitable = false;
    XSetErrorHandler(x11::OnXError);
    XSetIOErrorHandler(x11::OnXConnectionLost);
    errno = 0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        // Xlib says nothing of why: a connection that failed for memory
        // leaves ENOMEM behind.
        if (errno == ENOMEM) {
            std::fputs("orvelix: no display could be opened: not enough memory\n", stderr);
        } else {
            const std::string named = XServerNamed();
            std::fprintf(stderr, "orvelix: no display could be opened: %s\n",
                         named.empty() ? "DISPLAY is not set" : ("cannot reach " + named).c_str());
        }
        return nullptr;
    }
    // A guest window's own visual is checked when it is adopted.
    if (request.kind != window_system::ScreenRequest::Kind::GuestWindow &&
        !x11::TakesOurPixels(display)) {
        XCloseDisplay(display);
        unsuitable = true;
        return nullptr;
    }
    auto backend = std::make_unique<x11::X11Backend>(display, request);
    if (!backend->Ready()) return nullptr;
    return backend;
}

namespace {

// Wherever an X server is to be used.
bool X11Wanted() {
    return DisplayWanted("DISPLAY", "x11");
}

}  // namespace

const window_system::WindowSystemEntry X11_ENTRY = {
    "x11",
    "X11",
    X11Wanted,
    MakeX11WindowSystem,
    window_system::SCREEN_OR_WINDOW | window_system::GUEST_WINDOWS,
    nullptr,
    nullptr,
    true};
