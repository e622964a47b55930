// The least the animation needs on X11, as the yardstick bench/x11_cpu.sh
// holds the program to: a full-screen window, the screen's pixels in one
// shared-memory image, a sleep to the next 50 ms (in a poll() on the
// connection unless a put's completion is still to come: one wake-up a
// frame), the frame written straight into the image (support/lean_frame),
// and one put of the touched tiles' bounds clipped to them. No window
// system, no messages, no scan of tile marks.
//   orvelix-lean-x11 [SEED]   (default: the calendar second, as the program)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "support/lean_frame.h"

namespace {

// The window, its pixels and the puts the server may still be reading.
struct LeanWindow {
    Display* display = nullptr;
    int completion = 0;
    int width = 0;
    int height = 0;
    Window window = 0;
    GC gc = nullptr;
    GC clippedGc = nullptr;  // each frame's clip
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    int putsUnfinished = 0;
};

// A full-screen window and the screen's pixels in one shared-memory image,
// zero as the kernel gives them; false with a line said when there is none.
bool OpenWindow(LeanWindow& w) {
    w.display = XOpenDisplay(nullptr);
    if (w.display == nullptr) {
        std::fputs("orvelix-lean-x11: no X server at DISPLAY\n", stderr);
        return false;
    }
    if (!XShmQueryExtension(w.display)) {
        std::fputs("orvelix-lean-x11: the X server has no shared memory\n", stderr);
        return false;
    }
    Display* display = w.display;
    w.completion = XShmGetEventBase(display) + ShmCompletion;
    const int screen = DefaultScreen(display);
    w.width = DisplayWidth(display, screen);
    w.height = DisplayHeight(display, screen);
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.event_mask = KeyPressMask | ExposureMask;
    w.window = XCreateWindow(
        display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(w.width),
        static_cast<unsigned>(w.height), 0, DefaultDepth(display, screen), InputOutput,
        DefaultVisual(display, screen), CWBackPixmap | CWEventMask, &attributes);
    XStoreName(display, w.window, "orvelix-lean-x11");
    XMapRaised(display, w.window);
    w.gc = XCreateGC(display, w.window, 0, nullptr);
    w.clippedGc = XCreateGC(display, w.window, 0, nullptr);
    w.image = XShmCreateImage(display, DefaultVisual(display, screen),
                              static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap,
                              nullptr, &w.segment, static_cast<unsigned>(w.width),
                              static_cast<unsigned>(w.height));
    const size_t bytes =
        static_cast<size_t>(w.image->bytes_per_line) * static_cast<size_t>(w.height);
    w.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* address =
        w.segment.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(w.segment.shmid, nullptr, 0);
    if (w.segment.shmid >= 0) shmctl(w.segment.shmid, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) {
        std::fputs("orvelix-lean-x11: no shared memory for the screen's pixels\n", stderr);
        return false;
    }
    w.segment.shmaddr = w.image->data = static_cast<char*>(address);
    XShmAttach(display, &w.segment);
    XSync(display, False);
    return true;
}

// Sleeps in the connection until `due`, taking events: false once a key
// is pressed.
bool SleepUntil(LeanWindow& w, std::chrono::steady_clock::time_point due) {
    for (;;) {
        while (XPending(w.display) > 0) {
            XEvent event;
            XNextEvent(w.display, &event);
            if (event.type == w.completion) {
                --w.putsUnfinished;
            } else if (event.type == KeyPress) {
                return false;
            } else if (event.type == Expose) {
                const XExposeEvent& e = event.xexpose;
                XShmPutImage(w.display, w.window, w.gc, w.image, e.x, e.y, e.x, e.y,
                             static_cast<unsigned>(e.width), static_cast<unsigned>(e.height), True);
                ++w.putsUnfinished;
            }
        }
        XFlush(w.display);
        // Rounded up: a timeout rounded down would wake short of the
        // frame, a second wake-up each frame.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        // With a put's completion still to come the connection is left
        // alone until the frame is due, as the program leaves it: the
        // completion is read with the frame, one wake-up a frame.
        pollfd fd{ConnectionNumber(w.display), POLLIN, 0};
        poll(&fd, w.putsUnfinished > 0 ? 0 : 1, static_cast<int>(left.count()));
    }
}

// The server must have read the last put before its pixels change.
void AwaitPuts(LeanWindow& w) {
    if (w.putsUnfinished == 0) return;
    XSync(w.display, False);
    XEvent event;
    while (XCheckTypedEvent(w.display, w.completion, &event)) {
    }
    w.putsUnfinished = 0;
}

// One put of the touched tiles' bounds, clipped to them.
void PutTouched(LeanWindow& w, const std::vector<LeanRect>& rows, std::vector<XRectangle>& clip) {
    clip.clear();
    int left = w.width, top = w.height, right = 0, bottom = 0;
    for (const LeanRect& r : rows) {
        clip.push_back(XRectangle{static_cast<short>(r.left), static_cast<short>(r.top),
                                  static_cast<unsigned short>(r.width),
                                  static_cast<unsigned short>(r.height)});
        if (r.left < left) left = r.left;
        if (r.top < top) top = r.top;
        if (r.left + r.width > right) right = r.left + r.width;
        if (r.top + r.height > bottom) bottom = r.top + r.height;
    }
    XSetClipRectangles(w.display, w.clippedGc, 0, 0, clip.data(), static_cast<int>(clip.size()),
                       YXBanded);
    XShmPutImage(w.display, w.window, w.clippedGc, w.image, left, top, left, top,
                 static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top), True);
    ++w.putsUnfinished;
    XFlush(w.display);
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t seed = 0;
    if (!LeanSeedFromArguments(argc, argv, seed)) {
        std::fputs("usage: orvelix-lean-x11 [SEED]\n", stderr);
        return 2;
    }
    LeanWindow w;
    if (!OpenWindow(w)) return 1;
    LeanScreen lean;
    LeanStart(lean, reinterpret_cast<uint32_t*>(w.image->data), w.image->bytes_per_line / 4,
              w.width, w.height, seed);
    std::vector<LeanRect> rows;
    std::vector<XRectangle> clip;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (auto due = start + std::chrono::milliseconds(50); SleepUntil(w, due);
         due += std::chrono::milliseconds(50)) {
        AwaitPuts(w);
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() -
            50;
        LeanFrame(lean, static_cast<uint32_t>(elapsed));
        LeanTakeTouched(lean, rows);
        if (!rows.empty()) PutTouched(w, rows, clip);
    }
    return 0;
}
