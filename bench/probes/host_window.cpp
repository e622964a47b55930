// A plain X window of somebody else's, for the program to be handed as a
// screensaver framework hands it one: maps a WIDTH x HEIGHT window at the
// top-left corner, prints its id and stays until it is killed or the X
// server goes.
//   orvelix-host-window WIDTH HEIGHT
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: orvelix-host-window WIDTH HEIGHT\n", stderr);
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || width <= 0 || height <= 0) {
        std::fputs("orvelix-host-window: no display, or a bad size\n", stderr);
        return 1;
    }
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0;
    const Window window = XCreateWindow(
        display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
        static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, window);
    XSync(display, False);
    std::printf("0x%lx\n", window);
    std::fflush(stdout);
    // Reading events ends the process when the connection is lost.
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
