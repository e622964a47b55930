// Counts the frames that reach an X screen, whoever draws them: damage on
// the root window and all beneath it, taken as one frame per burst of
// drawing (a burst ends after GAP_MS, default 20, without any), over SECONDS
// seconds. Each report is emptied at once, so that one put is one report:
// a gap a quarter of the frames' interval counts a program of one put a
// frame exactly at any rate, where 20 ms merged frames above 50 a second.
// The CPU scripts run it after each program's CPU window, so that a program
// drawing less often than it should cannot look cheaper.
//   orvelix-frame-counter SECONDS [GAP_MS]
//                                    prints: FRAMES-PER-SECOND FRAMES
//   orvelix-frame-counter --times N  prints, for each of the first N
//                                    bursts, its wall-clock time in
//                                    nanoseconds since 1970 and the share of
//                                    the screen its drawing covered, one
//                                    burst a line (within 30 s)
//   orvelix-frame-counter --stop PID [--screen-back]
//                                    sends SIGTERM to PID and prints the
//                                    microseconds until it has ended and,
//                                    with --screen-back, until the server
//                                    has drawn the whole screen at once, as
//                                    it repaints the root window when a
//                                    full-screen window goes (within 30 s)
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What the command line asks for.
struct Request {
    bool listTimes = false;
    bool stop = false;
    bool screenBack = false;
    long wanted = 0;   // --times N
    long stopped = 0;  // --stop PID
    double seconds = 0;
    double gapMs = 20;
};

bool ReadRequest(int argc, char** argv, Request& r) {
    r.listTimes = argc == 3 && std::strcmp(argv[1], "--times") == 0;
    r.stop = (argc == 3 || argc == 4) && std::strcmp(argv[1], "--stop") == 0;
    r.screenBack = r.stop && argc == 4 && std::strcmp(argv[3], "--screen-back") == 0;
    r.wanted = r.listTimes ? std::atol(argv[2]) : 0;
    r.stopped = r.stop ? std::atol(argv[2]) : 0;
    const bool count = !r.listTimes && !r.stop && (argc == 2 || argc == 3);
    r.seconds = r.listTimes || r.stop ? 30 : count ? std::atof(argv[1]) : 0;
    r.gapMs = count && argc == 3 ? std::atof(argv[2]) : r.listTimes ? 5 : 20;
    return r.seconds > 0 && r.gapMs > 0 && !(r.listTimes && r.wanted <= 0) &&
           !(r.stop && (r.stopped <= 0 || argc != 3 + r.screenBack));
}

// What the watch has seen: the bursts of drawing (their wall-clock times
// and shares of the screen, for --times), and when the stopped process
// ended and the screen was drawn again whole.
struct Seen {
    long frames = 0;
    std::vector<long long> times;
    std::vector<double> covered;
    long long endedUs = -1;
    long long backUs = -1;
};

long long WallNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Watches the damage on `display`'s root window, from the damage object
// `damage` whose notify event is `notify`, until the request is met or
// its seconds have passed; `ending` turns readable when the stopped
// process has gone.
Seen Watch(const Request& r, Display* display, Damage damage, int notify, int ending) {
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    // At the start of one program the window's appearance, its black and its
    // first frame, one request each, can come within 10 ms of each other on
    // a large screen; a frame of a hack's many small requests can take more.
    const auto burstGap = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(r.gapMs));
    Seen seen;
    const auto start = Clock::now();
    if (r.stop) kill(static_cast<pid_t>(r.stopped), SIGTERM);
    const auto sinceStart = [start] {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    };
    const auto end = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(r.seconds));
    auto lastDamage = start - burstGap * 2;
    for (;;) {
        const auto now = Clock::now();
        // A list ends once the burst after its last has begun, so that the
        // last one's share is whole.
        if (now >= end || (r.listTimes && seen.frames > r.wanted) ||
            (r.stop && seen.endedUs >= 0 && (!r.screenBack || seen.backUs >= 0)))
            return seen;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != notify) continue;
            const XRectangle& area = reinterpret_cast<XDamageNotifyEvent&>(event).area;
            if (r.screenBack) {
                if (seen.backUs < 0 && area.x == 0 && area.y == 0 && area.width == screenWidth &&
                    area.height == screenHeight)
                    seen.backUs = sinceStart();
                continue;
            }
            // Emptied at once, so that the next drawing reports again; raw
            // rectangles report every drawing without it.
            if (!r.listTimes) XDamageSubtract(display, damage, None, None);
            const auto at = Clock::now();
            if (at - lastDamage > burstGap) {
                ++seen.frames;
                if (r.listTimes && seen.frames <= r.wanted) {
                    seen.times.push_back(WallNs());
                    seen.covered.push_back(0);
                }
            }
            lastDamage = at;
            if (r.listTimes && seen.frames <= r.wanted)
                seen.covered.back() += static_cast<double>(area.width) * area.height /
                                       (static_cast<double>(screenWidth) * screenHeight);
        }
        XFlush(display);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {ending, POLLIN, 0}};
        poll(fds, seen.endedUs < 0 && r.stop ? 2 : 1, static_cast<int>(left.count()) + 1);
        if (r.stop && seen.endedUs < 0 && (fds[1].revents & POLLIN) != 0)
            seen.endedUs = sinceStart();
    }
}

// Prints what was asked; the exit code.
int Report(const Request& r, const Seen& seen) {
    if (r.stop) {
        if (seen.endedUs < 0 || (r.screenBack && seen.backUs < 0)) {
            std::fprintf(
                stderr, "orvelix-frame-counter: process %ld %s within 30 s\n", r.stopped,
                seen.endedUs < 0 ? "did not end" : "ended but the screen was not drawn again");
            return 1;
        }
        if (r.screenBack)
            std::printf("%lld %lld\n", seen.endedUs, seen.backUs);
        else
            std::printf("%lld\n", seen.endedUs);
        return 0;
    }
    if (r.listTimes) {
        for (size_t i = 0; i < seen.times.size(); ++i)
            std::printf("%lld %.3f\n", seen.times[i], seen.covered[i]);
        return seen.frames >= r.wanted ? 0 : 1;
    }
    std::printf("%.2f %ld\n", static_cast<double>(seen.frames) / r.seconds, seen.frames);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Request r;
    if (!ReadRequest(argc, argv, r)) {
        std::fputs(
            "usage: orvelix-frame-counter SECONDS [GAP_MS] | --times N | --stop PID "
            "[--screen-back]\n",
            stderr);
        return 2;
    }
    // Watched from before the signal, so that its end cannot be missed: the
    // descriptor turns readable the moment the process has gone.
    const int ending = r.stop ? static_cast<int>(syscall(SYS_pidfd_open, r.stopped, 0)) : -1;
    if (r.stop && ending < 0) {
        std::fprintf(stderr, "orvelix-frame-counter: no process %ld to stop\n", r.stopped);
        return 1;
    }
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
    // Every rectangle on its own when looking for the whole screen at once,
    // or measuring what each burst covered.
    const Damage damage = XDamageCreate(
        display, DefaultRootWindow(display),
        r.screenBack || r.listTimes ? XDamageReportRawRectangles : XDamageReportNonEmpty);
    // A new damage object reports the whole window at once: that report is
    // the counter's own, not a frame.
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
    XDamageSubtract(display, damage, None, None);
    return Report(r, Watch(r, display, damage, eventBase + XDamageNotify, ending));
}
