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

int main(int argc, char** argv) {
    uint32_t seed = 0;
    if (!LeanSeedFromArguments(argc, argv, seed)) {
        std::fputs("usage: orvelix-lean-x11 [SEED]\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("orvelix-lean-x11: no X server at DISPLAY\n", stderr);
        return 1;
    }
    if (!XShmQueryExtension(display)) {
        std::fputs("orvelix-lean-x11: the X server has no shared memory\n", stderr);
        return 1;
    }
    const int completion = XShmGetEventBase(display) + ShmCompletion;
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.event_mask = KeyPressMask | ExposureMask;
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, DefaultDepth(display, screen), InputOutput,
                      DefaultVisual(display, screen), CWBackPixmap | CWEventMask, &attributes);
    XStoreName(display, window, "orvelix-lean-x11");
    XMapRaised(display, window);
    const GC gc = XCreateGC(display, window, 0, nullptr);
    const GC clippedGc = XCreateGC(display, window, 0, nullptr);  // each frame's clip
    XShmSegmentInfo segment{};
    XImage* image =
        XShmCreateImage(display, DefaultVisual(display, screen),
                        static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, nullptr,
                        &segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height);
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* address =
        segment.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(segment.shmid, nullptr, 0);
    if (segment.shmid >= 0) shmctl(segment.shmid, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) {
        std::fputs("orvelix-lean-x11: no shared memory for the screen's pixels\n", stderr);
        return 1;
    }
    segment.shmaddr = image->data = static_cast<char*>(address);  // zero, as the kernel gives it
    XShmAttach(display, &segment);
    XSync(display, False);

    LeanScreen lean;
    LeanStart(lean, reinterpret_cast<uint32_t*>(image->data), image->bytes_per_line / 4, width,
              height, seed);
    std::vector<LeanRect> rows;
    std::vector<XRectangle> clip;
    int putsUnfinished = 0;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto due = start;
    for (;;) {
        due += std::chrono::milliseconds(50);
        // Sleeps in the connection until the frame is due, taking events.
        for (;;) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == completion) {
                    --putsUnfinished;
                } else if (event.type == KeyPress) {
                    return 0;
                } else if (event.type == Expose) {
                    const XExposeEvent& e = event.xexpose;
                    XShmPutImage(display, window, gc, image, e.x, e.y, e.x, e.y,
                                 static_cast<unsigned>(e.width), static_cast<unsigned>(e.height),
                                 True);
                    ++putsUnfinished;
                }
            }
            XFlush(display);
            // Rounded up: a timeout rounded down would wake short of the
            // frame, a second wake-up each frame.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
            if (left.count() <= 0) break;
            // With a put's completion still to come the connection is left
            // alone until the frame is due, as the program leaves it: the
            // completion is read with the frame, one wake-up a frame.
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, putsUnfinished > 0 ? 0 : 1, static_cast<int>(left.count()));
        }
        // The server must have read the last put before its pixels change.
        if (putsUnfinished > 0) {
            XSync(display, False);
            XEvent event;
            while (XCheckTypedEvent(display, completion, &event)) {
            }
            putsUnfinished = 0;
        }
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() -
            50;
        LeanFrame(lean, static_cast<uint32_t>(elapsed));
        LeanTakeTouched(lean, rows);
        if (rows.empty()) continue;
        clip.clear();
        int left = width, top = height, right = 0, bottom = 0;
        for (const LeanRect& r : rows) {
            clip.push_back(XRectangle{static_cast<short>(r.left), static_cast<short>(r.top),
                                      static_cast<unsigned short>(r.width),
                                      static_cast<unsigned short>(r.height)});
            if (r.left < left) left = r.left;
            if (r.top < top) top = r.top;
            if (r.left + r.width > right) right = r.left + r.width;
            if (r.top + r.height > bottom) bottom = r.top + r.height;
        }
        XSetClipRectangles(display, clippedGc, 0, 0, clip.data(), static_cast<int>(clip.size()),
                           YXBanded);
        XShmPutImage(display, window, clippedGc, image, left, top, left, top,
                     static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top),
                     True);
        ++putsUnfinished;
        XFlush(display);
    }
}
