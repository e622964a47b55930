// The X11 back end's windows: making them with the hints a window manager
// reads, placing them, the cursor, and adopting a guest window.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_icon.h"

namespace x11 {
namespace {

// The name every window shows the window manager, whatever title the
// program gives it (the full-screen window's is empty), and the class of
// every window.
constexpr const char* WINDOW_TITLE = "Orvelix";
constexpr char RESOURCE_NAME[] = "orvelix";
constexpr char RESOURCE_CLASS[] = "Orvelix";

}  // namespace

void X11Backend::CursorShown(bool shown) {
    cursorShown_ = shown;
    for (const NativeWindow& w : windows_) ApplyCursor(w);
}

bool X11Backend::CreateNativeWindow(const WindowView& view,
                                    const window_system::WindowCreation& /*call*/,
                                    const WNDCLASSEXA& /*windowClass*/) {
    if (!ready_) return false;
    DestroyReleasedWindows();
    NativeWindow w;
    w.hwnd = view.hwnd;
    if (guest_) {
        if (guestWindow_ == 0 || !windows_.empty()) return false;
        w.window = guestWindow_;
        w.borrowed = true;
        w.mapped = guestMapped_;
    } else if (windowed_ && kept_.window != 0) {
        // The same window, as mapped and covered as it was.
        w = kept_;
        w.hwnd = view.hwnd;
        kept_ = NativeWindow{};
    } else {
        w.window = MakeWindow(view);
    }
    if (w.window == 0 || !Resize(w, view)) {
        Release(w);
        return false;
    }
    windows_.push_back(w);
    ApplyCursor(windows_.back());
    return true;
}

void X11Backend::DestroyNativeWindow(const WindowView& view) {
    const auto w = std::find_if(windows_.begin(), windows_.end(),
                                [&view](const NativeWindow& n) { return n.hwnd == view.hwnd; });
    if (w == windows_.end()) return;
    Release(*w);
    windows_.erase(w);
}

void X11Backend::PlaceNativeWindow(const WindowView& view) {
    NativeWindow* w = Find(view.hwnd);
    if (w == nullptr || w->gone) return;
    // The program places its own windows. An ordinary window keeps the size
    // it was made with and the user places it; the guest window stays where
    // and as its owner put it.
    if (!w->borrowed && !windowed_) {
        XMoveResizeWindow(display_, w->window, monitorX_ + view.x, monitorY_ + view.y,
                          static_cast<unsigned>(std::max(view.width, 1)),
                          static_cast<unsigned>(std::max(view.height, 1)));
    }
    if (!Resize(*w, view)) return;
    if (w->borrowed) return;
    if (view.visible) {
        XMapRaised(display_, w->window);
    } else {
        XUnmapWindow(display_, w->window);
    }
}

// Takes the X window `id` (0: the root window) as the screen.
bool X11Backend::AdoptGuestWindow(unsigned long id) {
    if (id == 0) id = RootWindow(display_, screen_);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, id, &attributes) == 0) {
        std::fprintf(stderr, "orvelix: no window 0x%lx on this display\n", id);
        return false;
    }
    // Drawn in its own visual, depth and screen, which may be any of the
    // display's; a window that takes no pixels, or not ours, is refused.
    if (attributes.c_class == InputOnly) {
        std::fprintf(stderr, "orvelix: window 0x%lx is input-only: it has no pixels to draw\n", id);
        return false;
    }
    if (!VisualTakesOurPixels(display_, attributes.visual, attributes.depth)) {
        std::fprintf(stderr,
                     "orvelix: window 0x%lx has pixels of depth %d that this program cannot "
                     "draw (it draws 24-bit true colour)\n",
                     id, attributes.depth);
        return false;
    }
    visual_ = attributes.visual;
    depth_ = attributes.depth;
    gc_ = XCreateGC(display_, id, 0, nullptr);
    changedGc_ = XCreateGC(display_, id, 0, nullptr);
    // Its size, its exposure, whether it can be seen, and its end; keys and
    // the pointer are its owner's.
    XSelectInput(display_, id, StructureNotifyMask | ExposureMask | VisibilityChangeMask);
    guestWindow_ = id;
    guestMapped_ = attributes.map_state == IsViewable;
    screenWidth_ = attributes.width;
    screenHeight_ = attributes.height;
    // The monitor under the window's centre, for a preview's field.
    int x = 0, y = 0;
    Window child = 0;
    const Window root = attributes.root;
    if (XTranslateCoordinates(display_, id, root, attributes.width / 2, attributes.height / 2, &x,
                              &y, &child)) {
        const RECT monitor = MonitorAt(display_, XScreenNumberOfScreen(attributes.screen), x, y);
        hostMonitorArea_ = static_cast<uint64_t>(monitor.right - monitor.left) *
                           static_cast<uint64_t>(monitor.bottom - monitor.top);
    }
    return true;
}

bool X11Backend::CoversScreen(const WindowView& view) const {
    return view.x <= 0 && view.y <= 0 && view.x + view.width >= screenWidth_ &&
           view.y + view.height >= screenHeight_;
}

Window X11Backend::MakeWindow(const WindowView& view) {
    const Window root = RootWindow(display_, screen_);
    XSetWindowAttributes attributes{};
    // The server leaves exposed parts alone: they come back from our pixels.
    attributes.background_pixmap = None;
    attributes.event_mask = KeyPressMask | ExposureMask | StructureNotifyMask |
                            VisibilityChangeMask | PropertyChangeMask;
    const int width = windowed_ ? screenWidth_ : std::max(view.width, 1);
    const int height = windowed_ ? screenHeight_ : std::max(view.height, 1);
    const Window window =
        XCreateWindow(display_, root, windowed_ ? 0 : view.x, windowed_ ? 0 : view.y,
                      static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                      DefaultDepth(display_, screen_), InputOutput,
                      DefaultVisual(display_, screen_), CWBackPixmap | CWEventMask, &attributes);
    SetWindowManagerHints(window, view, width, height);
    return window;
}

void X11Backend::SetWindowManagerHints(Window window, const WindowView& view, int width,
                                       int height) {
    XClassHint classHint{const_cast<char*>(RESOURCE_NAME), const_cast<char*>(RESOURCE_CLASS)};
    XSizeHints* size = XAllocSizeHints();
    if (size != nullptr) {
        size->flags = PPosition | PSize;
        if (windowed_) {
            // An ordinary window: its inside is the screen, of the size
            // asked at first and of any size the user gives it.
            size->flags = PSize | PMinSize;
            size->width = width;
            size->height = height;
            size->min_width = size->min_height = 1;
        }
    }
    XTextProperty title{};
    char* titleText = const_cast<char*>(WINDOW_TITLE);
    XStringListToTextProperty(&titleText, 1, &title);
    XSetWMProperties(display_, window, &title, &title, nullptr, 0, size, nullptr, &classHint);
    if (title.value != nullptr) XFree(title.value);
    // The same for window managers that read the UTF-8 name first.
    XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False),
                    XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(WINDOW_TITLE),
                    static_cast<int>(std::strlen(WINDOW_TITLE)));
    if (size != nullptr) XFree(size);
    if (WINDOW_ICON_LENGTH > 0)
        XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_ICON", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(WINDOW_ICON),
                        WINDOW_ICON_LENGTH);
    XSetWMProtocols(display_, window, &deleteWindow_, 1);
    const long pid = getpid();
    XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    if (!windowed_ && CoversScreen(view)) {
        // Full screen under a window manager, and no compositing of it.
        const Atom fullScreen = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
        XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_STATE", False), XA_ATOM,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(&fullScreen),
                        1);
        const long bypass = 1;
        XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_BYPASS_COMPOSITOR", False),
                        XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&bypass), 1);
    }
}

void X11Backend::ApplyCursor(const NativeWindow& w) {
    if (w.borrowed || w.gone) return;
    if (cursorShown_) {
        XUndefineCursor(display_, w.window);
        return;
    }
    if (blankCursor_ == 0) {
        const char empty[1] = {0};
        const Pixmap blank = XCreateBitmapFromData(display_, w.window, empty, 1, 1);
        XColor black{};
        blankCursor_ = XCreatePixmapCursor(display_, blank, blank, &black, &black, 0, 0);
        XFreePixmap(display_, blank);
    }
    XDefineCursor(display_, w.window, blankCursor_);
}

void X11Backend::DestroyReleasedWindows() {
    for (Window window : released_) XDestroyWindow(display_, window);
    released_.clear();
}

NativeWindow* X11Backend::Find(HWND hwnd) {
    for (NativeWindow& w : windows_) {
        if (w.hwnd == hwnd) return &w;
    }
    return nullptr;
}

// The window goes when this process next waits or makes a window, which is
// at once for a program that goes on; a program that ends leaves it to the
// server, which destroys it as the connection closes, so that the end does
// not wait for the repainting of the screen beneath (132 MB at 7680 x 4320).
// Its image waits until another is made or the connection closes.
void X11Backend::Release(NativeWindow& w) {
    if (windowed_ && w.window != 0 && !w.gone && window_system::RestartQueued()) {
        kept_ = w;
        kept_.pixels = Pixels{};
    } else if (w.window != 0 && !w.borrowed && !w.gone) {
        released_.push_back(w.window);
    }
    w.window = 0;
    if (w.pixels.image != nullptr) retired_.push_back(w.pixels);
    w.pixels = Pixels{};
}

}  // namespace x11
