// The X11 back end of our window system. Each window keeps its pixels in a
// shared-memory image, so a finished paint reaches the screen with one
// XShmPutImage, clipped to the changed rectangles, and a flush, without
// waiting for the server; waiting is one poll() on the X connection and the
// signal pipe.
// It does what the SDL back end does on X11, in its three modes: the whole
// screen, an ordinary window, and a guest window it is handed and touches
// nothing of but its pixels.
#include "platform/x11/x11_window_system.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/core/window_system.h"
#include "platform/posix/stop_signals.h"

namespace {

using window_system::WindowView;

constexpr std::chrono::milliseconds CONNECTION_ASK_INTERVAL{1};

// The title of the window that --window opens, and the class of every window.
constexpr const char* WINDOW_TITLE = "Orvelix";
constexpr char RESOURCE_NAME[] = "orvelix";
constexpr char RESOURCE_CLASS[] = "Orvelix";

// A window can be destroyed from outside at any moment; until its
// DestroyNotify arrives, requests about it fail. Those errors are expected;
// any other is said once.
bool anXWindowWasLost = false;

// While a segment is being attached: whether the server refused it, as one
// on another machine does.
bool attaching = false;
bool attachRefused = false;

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
    _exit(1);
}

// A window's pixels: an image the server reads from shared memory when it
// can, or one sent over the connection when it cannot (a remote display).
// The image keeps the address of its segment's record, which therefore
// stays where it is while the image is copied around.
struct Pixels {
    XImage* image = nullptr;
    XShmSegmentInfo* segment = nullptr;
};

struct NativeWindow {
    HWND hwnd = nullptr;
    Window window = 0;
    // The guest window is not ours to destroy.
    bool borrowed = false;
    // Destroyed from outside: nothing may be drawn into it any more.
    bool gone = false;
    Pixels pixels;
};

class X11Backend : public window_system::Backend {
  public:
    X11Backend(Display* display, const HostOptions& host)
        : display_(display),
          screen_(DefaultScreen(display)),
          guest_(host.mode == HostMode::GuestWindow),
          windowed_(host.mode == HostMode::Window) {
        deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
        // Asked of the server first: Xlib warns on standard error when asked
        // for the version of an extension the server does not have.
        int opcode = 0, event = 0, error = 0;
        useSharedMemory_ = XQueryExtension(display_, "MIT-SHM", &opcode, &event, &error) == True;
        gc_ = XCreateGC(display_, RootWindow(display_, screen_), 0, nullptr);
        changedGc_ = XCreateGC(display_, RootWindow(display_, screen_), 0, nullptr);
        if (guest_) {
            ready_ = AdoptGuestWindow(host.windowId);
        } else if (windowed_) {
            screenWidth_ = host.width;
            screenHeight_ = host.height;
            ready_ = true;
        } else {
            screenWidth_ = DisplayWidth(display_, screen_);
            screenHeight_ = DisplayHeight(display_, screen_);
            ready_ = true;
        }
    }

    ~X11Backend() override {
        for (NativeWindow& w : windows_) Release(w);
        if (blankCursor_ != 0) XFreeCursor(display_, blankCursor_);
        XFreeGC(display_, changedGc_);
        XFreeGC(display_, gc_);
    }

    bool Ready() const { return ready_; }

    // A new size starts the program again, unless it was told to stop.
    bool StartsAgain() {
        const bool again = startAgain_ && !StopSignalled();
        startAgain_ = false;
        return again;
    }

    int ScreenWidth() override { return screenWidth_; }
    int ScreenHeight() override { return screenHeight_; }

    // The monotonic clock counts from the system's start, as the tick count does.
    uint64_t NowMs() override {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }

    uint32_t CalendarSeconds() override { return static_cast<uint32_t>(std::time(nullptr)); }

    // Black, as most desktops behind a full-screen animation are.
    COLORREF DesktopColour() override { return 0; }

    void CursorShown(bool shown) override {
        cursorShown_ = shown;
        for (const NativeWindow& w : windows_) ApplyCursor(w);
    }

    // Reads what the server has sent without blocking: the connection is
    // asked only when it has something to read, and at most once a
    // millisecond, since the program gathers input several times a frame
    // and each ask is a system call.
    void PollInput() override {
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

    void Wait(uint64_t deadlineMs) override {
        XFlush(display_);
        if (XEventsQueued(display_, QueuedAlready) > 0 || (StopSignalled() && !stopHandled_))
            return PollInput();
        int timeout = -1;
        if (deadlineMs != window_system::NO_DEADLINE) {
            const uint64_t now = NowMs();
            // Until the due time exactly: a wait that ends early waits again.
            timeout = deadlineMs <= now
                          ? 0
                          : static_cast<int>(std::min<uint64_t>(deadlineMs - now, INT_MAX));
        }
        pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {StopSignalFd(), POLLIN, 0}};
        const int ready = poll(fds, 2, timeout);
        // The poll has just asked both: each is read only when it has
        // something (or when the poll failed and could not say).
        if (ready < 0 || fds[1].revents != 0) DrainStopSignals();
        HandleStopSignal();
        connectionAsked_ = std::chrono::steady_clock::now();
        const bool readable = ready < 0 || fds[0].revents != 0;
        HandleEvents(XEventsQueued(display_, readable ? QueuedAfterReading : QueuedAlready));
    }

    bool CreateNativeWindow(const WindowView& view) override {
        if (!ready_) return false;
        NativeWindow w;
        w.hwnd = view.hwnd;
        if (guest_) {
            if (guestWindow_ == 0 || !windows_.empty()) return false;
            w.window = guestWindow_;
            w.borrowed = true;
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
        // The program places its own windows. An ordinary window keeps the
        // size it was made with and the user places it; the guest window
        // stays where and as its owner put it.
        if (!w->borrowed && !windowed_) {
            XMoveResizeWindow(display_, w->window, view.x, view.y,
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

    window_system::Surface SurfaceOf(const WindowView& view) override {
        NativeWindow* w = Find(view.hwnd);
        if (w == nullptr || w->pixels.image == nullptr) return {};
        XImage* image = w->pixels.image;
        return window_system::Surface{reinterpret_cast<uint32_t*>(image->data),
                                      image->bytes_per_line / 4,
                                      image->width,
                                      image->height,
                                      0,
                                      0};
    }

    void PaintEnded(const WindowView& view, const RECT* changed, int count) override {
        NativeWindow* w = Find(view.hwnd);
        if (w == nullptr) return;
        if (count > 1 && w->pixels.segment != nullptr && PresentChanged(*w, changed, count)) return;
        for (int i = 0; i < count; ++i) Present(*w, changed[i]);
    }

  private:
    // Takes the X window `id` (0: the root window) as the screen.
    bool AdoptGuestWindow(unsigned long id) {
        if (id == 0) id = RootWindow(display_, screen_);
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, id, &attributes) == 0) {
            std::fprintf(stderr, "orvelix: no window 0x%lx on this display\n", id);
            return false;
        }
        // Its size, its exposure and its end; keys and the pointer are its owner's.
        XSelectInput(display_, id, StructureNotifyMask | ExposureMask);
        guestWindow_ = id;
        screenWidth_ = attributes.width;
        screenHeight_ = attributes.height;
        return true;
    }

    bool CoversScreen(const WindowView& view) const {
        return view.x <= 0 && view.y <= 0 && view.x + view.width >= screenWidth_ &&
               view.y + view.height >= screenHeight_;
    }

    Window MakeWindow(const WindowView& view) {
        const Window root = RootWindow(display_, screen_);
        XSetWindowAttributes attributes{};
        // The server leaves exposed parts alone: they come back from our pixels.
        attributes.background_pixmap = None;
        attributes.event_mask = KeyPressMask | ExposureMask | StructureNotifyMask;
        const int width = windowed_ ? screenWidth_ : std::max(view.width, 1);
        const int height = windowed_ ? screenHeight_ : std::max(view.height, 1);
        const Window window = XCreateWindow(
            display_, root, windowed_ ? 0 : view.x, windowed_ ? 0 : view.y,
            static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
            DefaultDepth(display_, screen_), InputOutput, DefaultVisual(display_, screen_),
            CWBackPixmap | CWEventMask, &attributes);
        XClassHint classHint{const_cast<char*>(RESOURCE_NAME), const_cast<char*>(RESOURCE_CLASS)};
        XSizeHints* size = XAllocSizeHints();
        if (size != nullptr) {
            size->flags = PPosition | PSize;
            if (windowed_) {
                // An ordinary window of a fixed size: its inside is the screen.
                size->flags = PMinSize | PMaxSize;
                size->min_width = size->max_width = width;
                size->min_height = size->max_height = height;
            }
        }
        XTextProperty title{};
        char* titleText = const_cast<char*>(windowed_ ? WINDOW_TITLE : "");
        XStringListToTextProperty(&titleText, 1, &title);
        XSetWMProperties(display_, window, &title, &title, nullptr, 0, size, nullptr, &classHint);
        if (title.value != nullptr) XFree(title.value);
        if (size != nullptr) XFree(size);
        XSetWMProtocols(display_, window, &deleteWindow_, 1);
        const long pid = getpid();
        XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        if (!windowed_ && CoversScreen(view)) {
            // Full screen under a window manager, and no compositing of it.
            const Atom fullScreen = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
            XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_STATE", False),
                            XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&fullScreen), 1);
            const long bypass = 1;
            XChangeProperty(display_, window,
                            XInternAtom(display_, "_NET_WM_BYPASS_COMPOSITOR", False), XA_CARDINAL,
                            32, PropModeReplace, reinterpret_cast<const unsigned char*>(&bypass),
                            1);
        }
        return window;
    }

    void ApplyCursor(const NativeWindow& w) {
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

    NativeWindow* Find(HWND hwnd) {
        for (NativeWindow& w : windows_) {
            if (w.hwnd == hwnd) return &w;
        }
        return nullptr;
    }

    // Gives the window pixels of its client size, keeping what the old ones
    // held where the two overlap.
    bool Resize(NativeWindow& w, const WindowView& view) {
        const int width = std::max(view.width, 1), height = std::max(view.height, 1);
        XImage* old = w.pixels.image;
        if (old != nullptr && old->width == width && old->height == height) return true;
        Pixels fresh;
        if (!MakePixels(fresh, width, height)) {
            std::fputs("orvelix: the window's pixels could not be allocated\n", stderr);
            return false;
        }
        if (old != nullptr) {
            for (int y = 0; y < std::min(height, old->height); ++y)
                std::copy_n(
                    old->data + static_cast<size_t>(y) * old->bytes_per_line,
                    static_cast<size_t>(std::min(width, old->width)) * 4,
                    fresh.image->data + static_cast<size_t>(y) * fresh.image->bytes_per_line);
            FreePixels(w.pixels);
        }
        w.pixels = fresh;
        return true;
    }

    bool MakePixels(Pixels& pixels, int width, int height) {
        Visual* visual = DefaultVisual(display_, screen_);
        const unsigned depth = static_cast<unsigned>(DefaultDepth(display_, screen_));
        if (useSharedMemory_) {
            pixels.segment = new XShmSegmentInfo{};
            pixels.image =
                XShmCreateImage(display_, visual, depth, ZPixmap, nullptr, pixels.segment,
                                static_cast<unsigned>(width), static_cast<unsigned>(height));
            if (pixels.image != nullptr && AttachSegment(pixels)) {
                std::fill_n(pixels.image->data,
                            static_cast<size_t>(pixels.image->bytes_per_line) * height, 0);
                return true;
            }
            if (pixels.image != nullptr) XDestroyImage(pixels.image);
            pixels.image = nullptr;
            delete pixels.segment;
            pixels.segment = nullptr;
        }
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
        char* data = static_cast<char*>(std::calloc(bytes, 1));
        if (data == nullptr) return false;
        pixels.image =
            XCreateImage(display_, visual, depth, ZPixmap, 0, data, static_cast<unsigned>(width),
                         static_cast<unsigned>(height), 32, width * 4);
        if (pixels.image == nullptr) std::free(data);
        return pixels.image != nullptr;
    }

    // The segment goes away with the last process that has it attached, so
    // it never outlives the program, however the program ends.
    bool AttachSegment(Pixels& pixels) {
        XImage* image = pixels.image;
        XShmSegmentInfo& segment = *pixels.segment;
        const size_t bytes = static_cast<size_t>(image->bytes_per_line) * image->height;
        segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (segment.shmid < 0) return false;
        void* address = shmat(segment.shmid, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(segment.shmid, IPC_RMID, nullptr);
            return false;
        }
        segment.shmaddr = image->data = static_cast<char*>(address);
        segment.readOnly = False;
        attaching = true;
        attachRefused = false;
        bool attached = XShmAttach(display_, &segment) == True;
        XSync(display_, False);
        attaching = false;
        if (attachRefused) {
            // Not shared with this server: every image goes over the connection.
            attached = false;
            useSharedMemory_ = false;
        }
        shmctl(segment.shmid, IPC_RMID, nullptr);
        if (!attached) {
            shmdt(address);
            image->data = nullptr;
        }
        return attached;
    }

    void FreePixels(Pixels& pixels) {
        if (pixels.image == nullptr) return;
        if (pixels.segment != nullptr) {
            XShmDetach(display_, pixels.segment);
            XSync(display_, False);
            shmdt(pixels.segment->shmaddr);
            pixels.image->data = nullptr;
        }
        XDestroyImage(pixels.image);  // frees calloc'd data too
        delete pixels.segment;
        pixels = Pixels{};
    }

    void Release(NativeWindow& w) {
        FreePixels(w.pixels);
        if (w.window != 0 && !w.borrowed && !w.gone) XDestroyWindow(display_, w.window);
        w.window = 0;
        XFlush(display_);
    }

    void Present(NativeWindow& w, const RECT& area) {
        XImage* image = w.pixels.image;
        if (w.gone || image == nullptr) return;
        const int left = std::max<int>(area.left, 0), top = std::max<int>(area.top, 0);
        const int right = std::min<int>(area.right, image->width);
        const int bottom = std::min<int>(area.bottom, image->height);
        if (left >= right || top >= bottom) return;
        const auto width = static_cast<unsigned>(right - left);
        const auto height = static_cast<unsigned>(bottom - top);
        if (w.pixels.segment != nullptr) {
            XShmPutImage(display_, w.window, gc_, image, left, top, left, top, width, height,
                         False);
        } else {
            XPutImage(display_, w.window, gc_, image, left, top, left, top, width, height);
        }
    }

    // Shows the changed rectangles of a paint with one put of the area that
    // bounds them, clipped to them: each request costs the server far more
    // than a tile's pixels, so a frame is two requests instead of one per
    // rectangle, and it reaches the screen whole. A clip list must not
    // overlap itself, so this takes the paint's rows of tiles only, each
    // row left to right, as they come; it answers false for anything else
    // (a background fill under them) and for coordinates beyond 16 bits.
    bool PresentChanged(NativeWindow& w, const RECT* changed, int count) {
        XImage* image = w.pixels.image;
        if (w.gone) return true;
        if (image->width > SHRT_MAX || image->height > SHRT_MAX) return false;
        clip_.clear();
        RECT bounds{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (int i = 0; i < count; ++i) {
            const int left = std::max<int>(changed[i].left, 0);
            const int top = std::max<int>(changed[i].top, 0);
            const int right = std::min<int>(changed[i].right, image->width);
            const int bottom = std::min<int>(changed[i].bottom, image->height);
            if (left >= right || top >= bottom) continue;
            const XRectangle r{static_cast<short>(left), static_cast<short>(top),
                               static_cast<unsigned short>(right - left),
                               static_cast<unsigned short>(bottom - top)};
            if (!clip_.empty()) {
                const XRectangle& last = clip_.back();
                const bool sameRow =
                    r.y == last.y && r.height == last.height && r.x >= last.x + last.width;
                if (!sameRow && r.y < last.y + last.height) return false;
            }
            clip_.push_back(r);
            bounds =
                RECT{std::min<LONG>(bounds.left, left), std::min<LONG>(bounds.top, top),
                     std::max<LONG>(bounds.right, right), std::max<LONG>(bounds.bottom, bottom)};
        }
        if (clip_.empty()) return true;
        XSetClipRectangles(display_, changedGc_, 0, 0, clip_.data(), static_cast<int>(clip_.size()),
                           YXBanded);
        XShmPutImage(display_, w.window, changedGc_, image, bounds.left, bounds.top, bounds.left,
                     bounds.top, static_cast<unsigned>(bounds.right - bounds.left),
                     static_cast<unsigned>(bounds.bottom - bounds.top), False);
        return true;
    }

    void HandleEvents(int count) {
        XEvent event;
        for (int i = 0; i < count; ++i) {
            XNextEvent(display_, &event);
            Handle(event);
        }
    }

    void Handle(XEvent& event) {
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
                if (guestWindow_ != 0 && event.xconfigure.window == guestWindow_)
                    GuestResized(event.xconfigure.width, event.xconfigure.height);
                break;
            case DestroyNotify:
                DestroyedFromOutside(event.xdestroywindow.window);
                break;
            default:
                break;
        }
    }

    // Characters as typed, whatever the layout; the program reads
    // single-byte characters only. With Alt held a key is a system key, and
    // with the Windows key a shortcut, neither of them a character.
    void HandleKey(XKeyEvent& key) {
        if (key.state & (Mod1Mask | Mod4Mask)) return;
        char text[16];
        KeySym symbol;
        const int length = XLookupString(&key, text, sizeof text, &symbol, nullptr);
        for (int i = 0; i < length; ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (byte < 0x80) window_system::QueueCharacter(byte);
        }
    }

    void QueueCloseOf(Window window) {
        for (const NativeWindow& w : windows_) {
            if (w.window == window) window_system::QueueClose(w.hwnd);
        }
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

    // As on Win32, a window destroyed under the program gets WM_DESTROY.
    void DestroyedFromOutside(Window window) {
        for (NativeWindow& w : windows_) {
            if (w.window != window || w.gone) continue;
            if (w.borrowed) guestWindow_ = 0;
            w.gone = true;
            anXWindowWasLost = true;
            window_system::DestroyFromSystem(w.hwnd);
            return;
        }
    }

    Display* const display_;
    const int screen_;
    const bool guest_;
    const bool windowed_;
    bool ready_ = false;
    bool useSharedMemory_ = false;
    bool startAgain_ = false;
    bool stopHandled_ = false;
    bool cursorShown_ = true;
    GC gc_;
    // Clipped to the rectangles of the last paint; gc_ stays unclipped.
    GC changedGc_;
    std::vector<XRectangle> clip_;
    std::chrono::steady_clock::time_point connectionAsked_{};
    Atom deleteWindow_;
    Atom protocols_;
    Cursor blankCursor_ = 0;
    Window guestWindow_ = 0;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    std::vector<NativeWindow> windows_;
};

// Our pixels are 0x00RRGGBB words: the screen must take them as they are.
bool TakesOurPixels(Display* display) {
    const int screen = DefaultScreen(display);
    const Visual* visual = DefaultVisual(display, screen);
    int formats = 0;
    bool thirtyTwoBits = false;
    XPixmapFormatValues* list = XListPixmapFormats(display, &formats);
    for (int i = 0; i < formats; ++i) {
        if (list[i].depth == DefaultDepth(display, screen))
            thirtyTwoBits = list[i].bits_per_pixel == 32;
    }
    if (list != nullptr) XFree(list);
    return thirtyTwoBits && DefaultDepth(display, screen) == 24 && visual->red_mask == 0xFF0000 &&
           visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF &&
           ImageByteOrder(display) == LSBFirst;
}

}  // namespace

int RunOnX11(const HostOptions& host, bool& unsuitable) {
    unsuitable = false;
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXConnectionLost);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("orvelix: no display could be opened: the X server is not there\n", stderr);
        return 1;
    }
    if (!TakesOurPixels(display)) {
        XCloseDisplay(display);
        unsuitable = true;
        return 1;
    }
    CatchStopSignals();
    int exitCode = 1;
    {
        X11Backend backend(display, host);
        if (backend.Ready()) {
            exitCode = window_system::RunProgram(backend, SW_SHOWDEFAULT);
            while (backend.StartsAgain())
                exitCode = window_system::RunProgram(backend, SW_SHOWDEFAULT);
        }
    }
    XCloseDisplay(display);
    return exitCode;
}
