// The least a 20 frames-a-second animation can cost on the X11 path that
// the program uses: a full-screen window that wakes every 50 ms from a poll()
// on the X connection, reads its events and puts one 8 x 8 shared-memory
// image. bench/x11_cpu.sh measures it as it measures the program.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdio>
#include <cstring>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("x11-present-floor: no X server at DISPLAY\n", stderr);
        return 1;
    }
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.event_mask = KeyPressMask | ExposureMask | StructureNotifyMask;
    const Window window = XCreateWindow(
        display, RootWindow(display, screen), 0, 0,
        static_cast<unsigned>(DisplayWidth(display, screen)),
        static_cast<unsigned>(DisplayHeight(display, screen)), 0, DefaultDepth(display, screen),
        InputOutput, DefaultVisual(display, screen), CWBackPixmap | CWEventMask, &attributes);
    XMapRaised(display, window);
    const GC gc = XCreateGC(display, window, 0, nullptr);
    XShmSegmentInfo segment{};
    XImage* image = XShmCreateImage(display, DefaultVisual(display, screen),
                                    static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap,
                                    nullptr, &segment, 8, 8);
    segment.shmid =
        shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * 8, IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    XShmAttach(display, &segment);
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);

    using Clock = std::chrono::steady_clock;
    auto due = Clock::now();
    for (unsigned frame = 0;; ++frame) {
        std::memset(image->data, static_cast<int>(frame & 0xFF),
                    static_cast<size_t>(image->bytes_per_line) * 8);
        XShmPutImage(display, window, gc, image, 0, 0, static_cast<int>(frame % 100) * 8, 100, 8, 8,
                     False);
        XFlush(display);
        due += std::chrono::milliseconds(50);
        for (;;) {
            // Rounded up: a timeout rounded down would wake short of the
            // frame, a second wake-up each frame.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            if (left.count() <= 0) break;
            poll(&fd, 1, static_cast<int>(left.count()));
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == KeyPress) return 0;
            }
        }
    }
}
