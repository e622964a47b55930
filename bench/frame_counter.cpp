// Counts the frames that reach an X screen, whoever draws them: damage on
// the root window and all beneath it, taken as one frame per burst of
// drawing (a burst ends after 20 ms without any), over SECONDS seconds.
// The CPU scripts run it beside each program, so that a program drawing
// less often than it should cannot look cheaper.
//   orvelix-frame-counter SECONDS    prints: FRAMES-PER-SECOND FRAMES
//   orvelix-frame-counter --times N  prints the wall-clock time of each of
//                                    the first N bursts, in nanoseconds since
//                                    1970, one a line (within 30 s)
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    const bool listTimes = argc == 3 && std::strcmp(argv[1], "--times") == 0;
    const long wanted = listTimes ? std::atol(argv[2]) : 0;
    const double seconds = listTimes ? 30 : argc == 2 ? std::atof(argv[1]) : 0;
    if (!(seconds > 0) || (listTimes && wanted <= 0)) {
        std::fputs("usage: orvelix-frame-counter SECONDS | --times N\n", stderr);
        return 2;
    }
    std::vector<long long> times;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("orvelix-frame-counter: no X server at DISPLAY\n", stderr);
        return 1;
    }
    int eventBase = 0, errorBase = 0;
    if (!XDamageQueryExtension(display, &eventBase, &errorBase)) {
        std::fputs("orvelix-frame-counter: the X server has no DAMAGE extension\n", stderr);
        return 1;
    }
    const Damage damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty);
    XSync(display, False);
    using Clock = std::chrono::steady_clock;
    constexpr auto BURST_GAP = std::chrono::milliseconds(20);
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto lastDamage = start - BURST_GAP * 2;
    long frames = 0;
    for (;;) {
        const auto now = Clock::now();
        if (now >= end || (listTimes && frames >= wanted)) break;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != eventBase + XDamageNotify) continue;
            // Emptied at once, so that the next drawing reports again.
            XDamageSubtract(display, damage, None, None);
            const auto at = Clock::now();
            if (at - lastDamage > BURST_GAP) {
                ++frames;
                if (listTimes && frames <= wanted)
                    times.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
            }
            lastDamage = at;
        }
        XFlush(display);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()) + 1);
    }
    if (listTimes) {
        for (long long t : times) std::printf("%lld\n", t);
        return frames >= wanted ? 0 : 1;
    }
    std::printf("%.2f %ld\n", static_cast<double>(frames) / seconds, frames);
    return 0;
}
