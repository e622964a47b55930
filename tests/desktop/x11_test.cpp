// The desktop program full-screen and in an ordinary window on a real X
// server, checked as a person would: what the screen shows, what the keys
// and signals do. Run on our X11 window system, on SDL's
// (ORVELIX_WINDOW_SYSTEM=sdl), on a server without shared memory, and with
// the Windows program under Wine (ORVELIX_WINDOWS_PROGRAM).
#include <X11/Xatom.h>

#include "tests/desktop/fixture.h"

namespace {

TEST_F(DesktopTest, CoversTheScreenWithStarsAndTwoLensDots) {
    StartProgram();
    const Window window = WaitForWindow();
    ASSERT_NE(window, 0u) << "no window of the program appeared";
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    EXPECT_EQ(attributes.x, 0);
    EXPECT_EQ(attributes.y, 0);
    EXPECT_EQ(attributes.width, ScreenWidth());
    EXPECT_EQ(attributes.height, ScreenHeight());

    std::this_thread::sleep_for(1s);
    const Screenshot shot = Capture();
    ASSERT_FALSE(shot.pixels.empty());
    // The desktop colour fills the window first; erased dots leave black.
    const uint32_t background = MostCommonColour(shot);
    int grey = 0, other = 0;
    for (uint32_t p : shot.pixels) {
        grey += IsStarGrey(p);
        other += p != 0 && p != background && !IsStarGrey(p);
    }
    // 4028 primary images, a few of them sharing a pixel, plus the secondary
    // images that fall outside the lens dots: about 4070 to 4120 in a whole
    // frame. A capture taken during a paint may hold fewer.
    EXPECT_GE(grey, 3500);
    EXPECT_LE(grey, 4400);
    EXPECT_EQ(other, 0) << "pixels that are neither the desktop, black nor a star's grey";

    // Somewhere on the orbit both lens dots must be lit, each a clump of
    // secondary images.
    const int best = BestLensDots(shot);
    EXPECT_GE(best, 4) << "no two lens dots where the orbit puts them";
}

// Window managers list the full-screen window by name: the name is the
// program's, though the window's Win32 title is empty.
TEST_F(DesktopTest, TheFullScreenWindowIsNamedOrvelix) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "Wine names a window by its Win32 title";
    StartProgram();
    const Window window = WaitForWindow();
    ASSERT_NE(window, 0u) << ReadFile(errPath);
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(display, window, &name));
    EXPECT_STREQ(name, "Orvelix");
    XFree(name);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* utf8 = nullptr;
    ASSERT_EQ(XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0,
                                 64, False, XInternAtom(display, "UTF8_STRING", False), &type,
                                 &format, &count, &after, &utf8),
              Success);
    ASSERT_NE(utf8, nullptr) << "no _NET_WM_NAME";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(utf8), count), "Orvelix");
    XFree(utf8);
}

// The window manager shows the installed icon's frame of the animation:
// 16, 32 and 48 pixels square, opaque, with stars in each.
TEST_F(DesktopTest, TheX11WindowCarriesTheIconForTheWindowManager) {
    if (!OnOurX11WindowSystem()) GTEST_SKIP() << "the icon is the X11 window system's";
    StartProgram();
    const Window window = WaitForWindow();
    ASSERT_NE(window, 0u) << ReadFile(errPath);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(
        XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20,
                           False, XA_CARDINAL, &type, &format, &count, &after, &data),
        Success);
    ASSERT_NE(data, nullptr) << "no _NET_WM_ICON";
    // Xlib hands 32-bit items over as longs, sign-extended.
    const auto* icon = reinterpret_cast<const unsigned long*>(data);
    std::vector<unsigned long> sizes;
    for (unsigned long at = 0; at + 2 <= count;) {
        const unsigned long width = icon[at], height = icon[at + 1];
        ASSERT_LE(at + 2 + width * height, count) << "an icon runs past the property";
        int lit = 0;
        for (unsigned long i = 0; i < width * height; ++i) {
            const unsigned long pixel = icon[at + 2 + i];
            EXPECT_EQ((pixel >> 24) & 0xFF, 0xFFu) << "not opaque";
            lit += (pixel & 0xFF) > 0x80;
        }
        EXPECT_GT(lit, 0) << width << " x " << height << " shows no star";
        sizes.push_back(width);
        EXPECT_EQ(width, height);
        at += 2 + width * height;
    }
    XFree(data);
    EXPECT_EQ(sizes, (std::vector<unsigned long>{16, 32, 48, 64, 128}));
}

TEST_F(DesktopTest, CapitalXIsIgnoredAndLowerCaseXCloses) {
    StartProgram();
    ASSERT_NE(WaitForWindow(), 0u);
    Type("type X");
    EXPECT_EQ(ExitCodeWithin(pid, 1s), -1) << "X closed the program";
    Type("type x");
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0);
}

// Also at pixel size 3, where the uncovered area (400 x 200) cuts 3 x 3
// blocks: those come back whole.
TEST_F(DesktopTest, UncoveredPartsComeBackWithTheirStars) {
    for (const int size : {1, 3}) {
        SCOPED_TRACE("pixel size " + std::to_string(size));
        if (size > 1 && WindowsProgram() != nullptr) continue;  // it ignores its command line
        std::vector<std::string> command = ProgramCommand();
        if (size > 1) command.insert(command.end(), {"--pixel-size", std::to_string(size)});
        pid = Start(command, {}, errPath);
        ASSERT_GT(pid, 0);
        ASSERT_NE(WaitForWindow(), 0u);
        std::this_thread::sleep_for(1s);
        // The top-left corner, away from where the lenses move most.
        const int x1 = 400, y1 = 200;
        const int before = StarsIn(Capture(), 0, 0, x1, y1);
        ASSERT_GT(before, 50 / size);

        // Another window covers the corner for a moment, then goes away.
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = 0x808080;
        const Window cover = XCreateWindow(display, DefaultRootWindow(display), 0, 0, x1, y1, 0,
                                           CopyFromParent, InputOutput, CopyFromParent,
                                           CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display, cover);
        XSync(display, False);
        std::this_thread::sleep_for(300ms);
        EXPECT_LT(StarsIn(Capture(), 0, 0, x1, y1), before / 10) << "the cover did not cover";
        XDestroyWindow(display, cover);
        XSync(display, False);
        std::this_thread::sleep_for(500ms);

        const Screenshot shot = Capture();
        const int after = StarsIn(shot, 0, 0, x1, y1);
        EXPECT_NEAR(after, before, before / 10 + 2) << "the uncovered corner lost its stars";
        int mixed = 0;
        Unblocked(Crop(shot, 0, 0, x1 + 2 * size, y1 + 2 * size), size, mixed);
        EXPECT_EQ(mixed, 0) << "blocks at the uncovered edge came back in part";
        StopGroup(pid);
    }
}

// Win32 makes no character of a key typed with Alt (a system key) or with
// the Windows key (a shortcut), and a control character of Ctrl+x.
TEST_F(DesktopTest, KeysWithModifiersAreNotTheClosingCharacters) {
    StartProgram();
    ASSERT_NE(WaitForWindow(), 0u);
    std::this_thread::sleep_for(200ms);
    Type("key alt+x super+x ctrl+x alt+Escape super+Escape");
    EXPECT_EQ(ExitCodeWithin(pid, 1s), -1) << "a key with a modifier closed the program";
    Type("key x");
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0);
}

// On Win32 a destroyed window gets WM_DESTROY and the program ends as after
// a close.
// Between making a shared-memory segment and marking it for removal the
// program makes no other system call (no word with the X server), so a kill
// at any later moment leaves no segment behind: the trace of a whole run
// shows each segment's shmget, its shmat and its removal in a row.
TEST_F(DesktopTest, MarksEachSharedSegmentForRemovalBeforeTalkingToTheServer) {
    if (!OnOurX11WindowSystem()) GTEST_SKIP() << "the segments are the X11 window system's";
    const std::string trace = folder + "/trace.txt";
    pid = Start({"/usr/bin/strace", "-f", "-o", trace, ORVELIX_BINARY, "--window=320x200"}, {},
                errPath);
    ASSERT_GT(pid, 0);
    ASSERT_NE(WaitForWindow(), 0u) << ReadFile(errPath);
    std::this_thread::sleep_for(500ms);
    kill(-pid, SIGTERM);  // strace and the program
    ExitCodeWithin(pid, 5s);
    std::istringstream lines(ReadFile(trace));
    std::vector<std::string> calls;
    for (std::string line; std::getline(lines, line);) {
        // "PID name(arguments) = result"
        const size_t name = line.find_first_not_of("0123456789 ");
        if (name != std::string::npos) calls.push_back(line.substr(name));
    }
    int segments = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].rfind("shmget(IPC_PRIVATE", 0) != 0) continue;
        ++segments;
        ASSERT_LT(i + 2, calls.size());
        EXPECT_EQ(calls[i + 1].rfind("shmat(", 0), 0u) << calls[i + 1];
        EXPECT_EQ(calls[i + 2].rfind("shmctl(", 0), 0u) << calls[i + 2];
        EXPECT_NE(calls[i + 2].find("IPC_RMID"), std::string::npos) << calls[i + 2];
    }
    EXPECT_GE(segments, 1) << "no shared-memory segment in the trace";
}

// Started with standard input, output and error closed, the program has them
// on /dev/null, so that its X connection cannot take one of their numbers
// and receive error text; and SIGTERM ends it at once.
TEST_F(DesktopTest, ClosedStandardFilesAreOpenedOnDevNull) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "Wine's standard files are Wine's";
    pid = Start(
        {"/bin/sh", "-c", "exec \"$0\" \"$@\" <&- >&- 2>&-", ORVELIX_BINARY, "--window=320x200"},
        {}, errPath);
    ASSERT_GT(pid, 0);
    ASSERT_NE(WaitForWindow(), 0u);
    for (int fd = 0; fd <= 2; ++fd) {
        std::error_code failed;
        EXPECT_EQ(std::filesystem::read_symlink(
                      "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), failed),
                  "/dev/null")
            << "descriptor " << fd;
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 2s), 0);
}

// Each stop signal ends the program in a window with 0 and no word, on
// every window system, also with no descriptor left for its own use (with
// 4, none is left for its stop pipe). SDL needs 8 descriptors: under fewer
// it is not started, and one line says why.
TEST_F(DesktopTest, EachStopSignalEndsTheWindowWithZero) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "Wine's signals are Wine's";
    struct Case {
        int signal;
        int limit;
    };
    for (const Case c : {Case{SIGTERM, 1024}, Case{SIGINT, 1024}, Case{SIGHUP, 1024},
                         Case{SIGTERM, 4}, Case{SIGTERM, 5}, Case{SIGTERM, 8}}) {
        SCOPED_TRACE(::testing::Message() << "signal " << c.signal << ", ulimit -n " << c.limit);
#if defined(ORVELIX_SANITIZE)
        // The sanitizers' own checks need descriptors of their own.
        if (c.limit < 1024) continue;
#endif
        // Only the standard files open, as in a user's shell.
        pid = Start({"/bin/bash", "-c",
                     "for fd in /proc/$$/fd/*; do n=${fd##*/}; [ \"$n\" -gt 2 ] &&"
                     " eval \"exec $n>&-\" 2>/dev/null; done;"
                     " ulimit -n \"$0\" && exec \"$1\" --window=320x200",
                     std::to_string(c.limit), ORVELIX_BINARY},
                    {}, errPath);
        ASSERT_GT(pid, 0);
        if (!OnOurX11WindowSystem() && c.limit < 8) {
            EXPECT_EQ(ExitCodeWithin(pid, 5s), 1);
            EXPECT_EQ(ReadFile(errPath),
                      "orvelix: no display could be opened: too few file descriptors allowed "
                      "(ulimit -n " +
                          std::to_string(c.limit) + "; SDL needs 8)\n");
            continue;
        }
        ASSERT_NE(WaitForWindow(), 0u) << ReadFile(errPath);
        std::this_thread::sleep_for(300ms);
        kill(pid, c.signal);
        EXPECT_EQ(ExitCodeWithin(pid, 2s), 0);
        EXPECT_EQ(ReadFile(errPath), "");
        StopGroup(pid);
    }
}

// The shared memory of the frame is its user's alone, on every window
// system: its segments give the group and others no access, and another
// user cannot attach them.
TEST_F(DesktopTest, TheFramesSharedMemoryIsPrivateToItsUser) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "Wine's memory is Wine's";
    if (geteuid() != 0) GTEST_SKIP() << "needs root to try as another user";
    StartProgram();
    ASSERT_NE(WaitForWindow(), 0u) << ReadFile(errPath);
    std::this_thread::sleep_for(500ms);
    // key shmid perms size cpid lpid nattch uid gid ...
    std::istringstream table(ReadFile("/proc/sysvipc/shm"));
    std::string line;
    std::getline(table, line);
    std::vector<int> ours;
    while (std::getline(table, line)) {
        long key = 0, size = 0;
        int id = 0, perms = 0, creator = 0;
        std::istringstream fields(line);
        fields >> key >> id >> std::oct >> perms >> std::dec >> size >> creator;
        if (creator != pid) continue;
        ours.push_back(id);
        EXPECT_EQ(perms & 077, 0) << "segment " << id << " has mode " << std::oct << perms;
    }
    ASSERT_FALSE(ours.empty()) << "no shared-memory segment of the program's";
    for (const int id : ours) {
        const pid_t child = fork();
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            void* at = shmat(id, nullptr, SHM_RDONLY);
            _exit(at == reinterpret_cast<void*>(-1) && errno == EACCES ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "another user could attach segment " << id;
    }
}

TEST_F(DesktopTest, WindowDestroyedFromOutsideEndsWithZeroQuietly) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "Wine's windows are Wine's to keep";
    StartProgram();
    const Window window = WaitForWindow();
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_for(300ms);
    XDestroyWindow(display, window);
    XSync(display, False);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0);
    EXPECT_EQ(ReadFile(errPath), "");
}

// Under every address-space limit the program either keeps running or ends
// with 1 and one line of its own; it is never killed by a signal. The band
// around 23 MB is where start-up itself runs out, tried in steps of 10 kB
// (below it the loader cannot map the program's libraries and says so
// itself, exit 127), then the limits up to plenty.
TEST_F(DesktopTest, EveryMemoryLimitEndsInOneLineOrRuns) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "the limits are those of the Linux build";
#if defined(ORVELIX_SANITIZE)
    GTEST_SKIP() << "address-space limits and the sanitizers do not mix";
#endif
    std::vector<int> limits;
    for (int limit = 22500; limit < 24500; limit += 10) limits.push_back(limit);
    for (int limit = 25000; limit <= 41000; limit += 1000) limits.push_back(limit);
    int ownLines = 0;
    for (const int limit : limits) {
        SCOPED_TRACE(::testing::Message() << "ulimit -v " << limit);
        pid = Start({"/bin/sh", "-c", "ulimit -v " + std::to_string(limit) + "; exec \"$0\"",
                     ORVELIX_BINARY},
                    {}, errPath);
        ASSERT_GT(pid, 0);
        const int exitCode = ExitCodeWithin(pid, 400ms);
        const std::string err = ReadFile(errPath);
        if (exitCode == -1) {
            StopGroup(pid);
            EXPECT_EQ(err, "");
            continue;
        }
        if (exitCode == 127) continue;  // the loader's own failure, before the program
        EXPECT_EQ(exitCode, 1) << err;
        EXPECT_EQ(err.rfind("orvelix: ", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        ++ownLines;
    }
    EXPECT_GT(ownLines, 10) << "the program itself ran out at too few limits";
}

TEST_F(DesktopTest, EscapeCloses) {
    StartProgram();
    ASSERT_NE(WaitForWindow(), 0u);
    std::this_thread::sleep_for(200ms);
    Type("key Escape");
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0);
}

// Each frame's put sends its completion back a moment later: the program
// must not wake for it, only for the next frame, and must still wake for
// every frame.
TEST_F(DesktopTest, WakesOnceAFrame) {
    if (!OnOurX11WindowSystem()) GTEST_SKIP() << "the waiting is our X11 window system's";
    StartProgram();
    ASSERT_NE(WaitForWindow(), 0u);
    std::this_thread::sleep_for(1s);
    const long before = SleepsOf(pid);
    std::this_thread::sleep_for(3s);
    const long sleeps = SleepsOf(pid) - before;
    ASSERT_GE(before, 0);
    const long frames = 3 * 1000 / TIMER_PERIOD_MS;
    EXPECT_GE(sleeps, frames / 2) << "the program did not sleep between its frames";
    EXPECT_LE(sleeps, frames * 3 / 2) << "the program woke more than once a frame";
    Type("key Escape");
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0);
}

TEST_F(DesktopTest, WithoutADisplayExitsOneWithOneLineReason) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "Wine reports a missing display itself";
    pid = Start({ORVELIX_BINARY}, {"DISPLAY", "WAYLAND_DISPLAY"}, errPath);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ExitCodeWithin(pid, 10s), 1);
    const std::string err = ReadFile(errPath);
    EXPECT_EQ(err,
              "orvelix: no display could be opened: neither DISPLAY nor WAYLAND_DISPLAY is set\n");
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

// A display that cannot be reached is named in the one line, with the
// socket a Wayland name stands for.
TEST_F(DesktopTest, ADisplayThatCannotBeReachedIsNamed) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "Wine reports a missing display itself";
    struct Unreached {
        std::vector<std::string> environment;
        std::vector<std::string> args;
        std::string said;
    };
    const Unreached cases[] = {
        {{"DISPLAY=:391", "WAYLAND_DISPLAY"},
         {},
         "orvelix: no display could be opened: cannot reach the X server at :391"},
        {{"DISPLAY", "WAYLAND_DISPLAY"},
         {"-display", ":392"},
         "orvelix: no display could be opened: cannot reach the X server at :392"},
        {{"DISPLAY", "WAYLAND_DISPLAY=wayland-99", "XDG_RUNTIME_DIR=/tmp"},
         {},
         "the Wayland compositor at wayland-99 (/tmp/wayland-99)"},
        {{"DISPLAY", "WAYLAND_DISPLAY=wayland-99", "XDG_RUNTIME_DIR=/tmp", "ORVELIX_WINDOW_SYSTEM"},
         {"--layer", "background"},
         "orvelix: --layer draws on a Wayland compositor: cannot reach the Wayland compositor at "
         "wayland-99 (/tmp/wayland-99)\n"},
    };
    for (const Unreached& c : cases) {
        SCOPED_TRACE(c.said);
        std::vector<std::string> argv{ORVELIX_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        pid = Start(argv, c.environment, errPath);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(ExitCodeWithin(pid, 10s), 1);
        const std::string err = ReadFile(errPath);
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    }
}

// An ordinary window re-fits: resized by the user (here under openbox, by
// xdotool), it shows within a second the field of a screen of its new
// size over all of it, in the same window.
TEST_F(DesktopTest, AnOrdinaryWindowResizedShowsTheFieldOfItsNewSize) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "orvelix.exe ignores its command line";
    const pid_t manager = Start({"/usr/bin/openbox"}, {}, errPath + ".wm");
    ASSERT_GT(manager, 0);
    std::this_thread::sleep_for(1s);
    pid = Start({ORVELIX_BINARY, "--window=400x300", "--seed", "777"}, {}, errPath);
    ASSERT_GT(pid, 0);
    const Window window = WaitForFramedWindow();
    ASSERT_NE(window, 0u) << ReadFile(errPath);
    std::this_thread::sleep_for(1s);
    Type("windowsize " + std::to_string(window) + " 900 600");
    const auto resized = std::chrono::steady_clock::now();
    // Stars over the whole window: in each of its quarters, as many as a
    // field of 900 x 600 puts there.
    Screenshot shot;
    bool filled = false;
    while (!filled && std::chrono::steady_clock::now() - resized < RESIZE_SHOWN_WITHIN) {
        std::this_thread::sleep_for(50ms);
        shot = CaptureWindow(display, window);
        filled = shot.width == 900 && shot.height == 600 && FieldOverAllOf(shot);
    }
    EXPECT_TRUE(filled) << "no stars over all of 900 x 600 within a second of the resize ("
                        << shot.width << " x " << shot.height << ")";
    EXPECT_EQ(FindProgramWindow(display, DefaultRootWindow(display)), window)
        << "another window took its place";
    EXPECT_EQ(BestFrameFor(shot, 777).unexplained, 0) << "not a frame of a 900 x 600 screen";
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0);
    kill(manager, SIGTERM);
    pid_t ended = manager;
    ExitCodeWithin(ended, 5s);
    EXPECT_EQ(ReadFile(errPath), "");
}

TEST_F(DesktopTest, WindowOptionGivesAnOrdinaryWindowOfThatSizeThatClosesWithZero) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "orvelix.exe ignores its command line";
    pid = Start({ORVELIX_BINARY, "--window=640x400"}, {}, errPath);
    ASSERT_GT(pid, 0);
    const Window window = WaitForWindow();
    ASSERT_NE(window, 0u) << ReadFile(errPath);
    std::this_thread::sleep_for(1500ms);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &a));
    EXPECT_EQ(a.width, 640);
    EXPECT_EQ(a.height, 400);
    char* title = nullptr;
    ASSERT_TRUE(XFetchName(display, window, &title));
    EXPECT_STREQ(title, "Orvelix");
    XFree(title);

    const Screenshot shot = CaptureWindow(display, window);
    ExpectTheField(shot);

    // The close button, as a window manager reports it.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0);
    EXPECT_EQ(ReadFile(errPath), "");
}

// A fresh full screen is black without anyone writing or reading its
// pixels: at 7680 x 4320 the program's shared image has touched, a second
// into the animation, only the pages its stars are on.
TEST_F(DesktopTest, AnEightKScreenTouchesOnlyThePagesOfItsStars) {
    if (!OnOurX11WindowSystem()) GTEST_SKIP() << "the shared image is our X11 window system's";
    SecondScreen screen(7680, 4320);
    ASSERT_NE(screen.display(), nullptr) << "Xvfb did not start";
    pid = Start(ProgramCommand(), {"DISPLAY=" + screen.name()}, errPath);
    ASSERT_GT(pid, 0);
    ASSERT_NE(WaitForWindowOn(screen.display()), 0u) << ReadFile(errPath);
    std::this_thread::sleep_for(1s);
    // The segment's mapping in smaps: its header line, then Size and Rss.
    std::istringstream maps(ReadFile("/proc/" + std::to_string(pid) + "/smaps"));
    std::string line;
    long sizeKb = -1, residentKb = -1;
    bool inSegment = false;
    while (std::getline(maps, line)) {
        if (line.find("SYSV") != std::string::npos) {
            inSegment = true;
        } else if (inSegment && line.rfind("Size:", 0) == 0) {
            sizeKb = std::stol(line.substr(5));
        } else if (inSegment && line.rfind("Rss:", 0) == 0) {
            residentKb = std::stol(line.substr(4));
            break;
        }
    }
    ASSERT_EQ(sizeKb, 7680L * 4320 * 4 / 1024) << "no shared image of the screen's size";
    EXPECT_GT(residentKb, 0);
    EXPECT_LT(residentKb, sizeKb / 2) << "the program wrote most of its image";
    // What shows is the field on black.
    const Screenshot shot = CaptureOf(screen.display());
    ASSERT_EQ(shot.width, 7680);
    size_t lit = 0, other = 0;
    for (const uint32_t p : shot.pixels) {
        if (IsStarGrey(p))
            ++lit;
        else if (p != 0)
            ++other;
    }
    EXPECT_EQ(other, 0u);
    EXPECT_GT(lit, static_cast<size_t>(STAR_COUNT) * 9 / 10);
    EXPECT_LE(lit, static_cast<size_t>(IMAGE_COUNT));
    EXPECT_EQ(ReadFile(errPath), "");
}

// Two monitors of different sizes side by side (a nested Xephyr with
// Xinerama; its RandR has one output, the first head, and without RandR the
// heads come from Xinerama alone): the plain program fills exactly the
// primary one, with the orbit around its centre, with and without a window
// manager.
TEST_F(DesktopTest, OnTwoMonitorsFillsThePrimaryOneWithTheLensesInItsMiddle) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "orvelix.exe's screen is Wine's";
    for (const bool windowManager : {false, true})
        for (const bool randr : {true, false}) {
            SCOPED_TRACE(std::string(windowManager ? "under openbox" : "without a window manager") +
                         (randr ? ", with RandR" : ", Xinerama alone"));
            std::vector<std::string> server{"/usr/bin/Xephyr", "+xinerama", "-screen",
                                            "1280x720+0+0",    "-screen",   "1024x768+1280+0"};
            // SDL reads the monitors from RandR alone.
            const char* asked = std::getenv("ORVELIX_WINDOW_SYSTEM");
            if (!randr && asked != nullptr && std::string(asked) == "sdl") continue;
            if (!randr) server.insert(server.begin() + 2, {"-extension", "RANDR"});
            SecondScreen heads(server);
            ASSERT_NE(heads.display(), nullptr) << "Xephyr did not start";
            ASSERT_EQ(DisplayWidth(heads.display(), 0), 2304);
            pid_t manager = -1;
            if (windowManager) {
                manager = Start({"/usr/bin/openbox"}, {"DISPLAY=" + heads.name()}, errPath + ".wm");
                ASSERT_GT(manager, 0);
                std::this_thread::sleep_for(1s);
            }
            pid = Start(ProgramCommand(), {"DISPLAY=" + heads.name()}, errPath);
            ASSERT_GT(pid, 0);
            Window window = 0;
            for (int i = 0; i < 100 && window == 0; ++i) {
                std::this_thread::sleep_for(100ms);
                window = FindProgramWindow(heads.display(), DefaultRootWindow(heads.display()));
            }
            ASSERT_NE(window, 0u) << ReadFile(errPath);
            std::this_thread::sleep_for(1500ms);
            ExpectWindowAt(heads.display(), window, 0, 0, 1280, 720);
            const Screenshot shot = CaptureWindow(heads.display(), window);
            ExpectTheField(shot);
            StopGroup(pid);
            StopGroup(manager);
        }
}

// A stop signal while the X server does not answer (stopped) ends it with
// 0 within the deadline, never by the signal's default: once it runs, in a
// window and as a guest (it gives up on the server after a second), and
// while it starts, before its display has answered (the server stopped
// before the program began).
TEST_F(DesktopTest, AStopWhileTheServerIsStoppedEndsWithZeroWithinTheDeadline) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "Wine's signals are Wine's";
    struct Stop {
        const char* mode;
        bool whileItStarts;
    };
    for (const Stop& c :
         {Stop{"--window=320x200", false}, Stop{"--root", false}, Stop{"--window=320x200", true}}) {
        SCOPED_TRACE(std::string(c.mode) + (c.whileItStarts ? ", while it starts" : ", running"));
        SecondScreen server(320, 200);
        ASSERT_NE(server.display(), nullptr) << "Xvfb did not start";
        if (c.whileItStarts) kill(server.pid(), SIGSTOP);
        pid = Start({ORVELIX_BINARY, c.mode}, {"DISPLAY=" + server.name(), "XSCREENSAVER_WINDOW"},
                    errPath);
        ASSERT_GT(pid, 0);
        if (c.whileItStarts) {
            std::this_thread::sleep_for(500ms);
        } else {
            std::this_thread::sleep_for(1s);
            ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
            kill(server.pid(), SIGSTOP);
        }
        kill(pid, SIGTERM);
        const int exitCode = ExitCodeWithin(pid, 3s);
        kill(server.pid(), SIGCONT);
        EXPECT_EQ(exitCode, 0) << (c.whileItStarts ? "a stop while it started did not end it with 0"
                                                   : "not ended within the deadline");
        StopGroup(pid);
    }
}

// A stop in the program's first milliseconds, while its libraries are still
// loading: 0 as at any later time, never the signal's own end (143).
TEST_F(DesktopTest, AStopInItsFirstMillisecondsEndsWithZero) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "Wine's signals are Wine's";
    for (const std::chrono::milliseconds after : {1ms, 5ms, 20ms}) {
        for (int attempt = 1; attempt <= 5; ++attempt) {
            SCOPED_TRACE(std::to_string(after.count()) + " ms after the start, attempt " +
                         std::to_string(attempt));
            pid = Start({ORVELIX_BINARY, "--window=320x200"}, {}, errPath);
            ASSERT_GT(pid, 0);
            std::this_thread::sleep_for(after);
            kill(pid, SIGTERM);
            EXPECT_EQ(ExitCodeWithin(pid, 3s), 0) << ReadFile(errPath);
            StopGroup(pid);
        }
    }
}

TEST_F(DesktopTest, FullScreenStartsAgainOnANewScreenSize) {
    if (!OnOurX11WindowSystem())
        GTEST_SKIP() << "SDL does not say when the screen changes size; orvelix.exe's is Wine's";
    // A nested Xephyr, whose RandR offers sizes up to 1600 x 1200.
    SecondScreen screen({"/usr/bin/Xephyr", "-screen", "640x480"});
    Display* d = screen.display();
    ASSERT_NE(d, nullptr) << "Xephyr did not start";
    pid = Start(ProgramCommand(), {"DISPLAY=" + screen.name()}, errPath);
    ASSERT_GT(pid, 0);
    ASSERT_NE(WaitForWindowOn(d), 0u) << ReadFile(errPath);
    std::this_thread::sleep_for(1s);
    XRRScreenConfiguration* configuration = XRRGetScreenInfo(d, DefaultRootWindow(d));
    ASSERT_NE(configuration, nullptr);
    int count = 0, chosen = -1;
    const XRRScreenSize* sizes = XRRConfigSizes(configuration, &count);
    for (int i = 0; i < count; ++i)
        if (sizes[i].width == 1024 && sizes[i].height == 768) chosen = i;
    ASSERT_GE(chosen, 0) << "no 1024 x 768 among the server's sizes";
    EXPECT_EQ(XRRSetScreenConfig(d, configuration, DefaultRootWindow(d), chosen, RR_Rotate_0,
                                 CurrentTime),
              0);
    XRRFreeScreenConfigInfo(configuration);
    XSync(d, False);
    std::this_thread::sleep_for(2s);
    const Window window = WaitForWindowOn(d);
    ASSERT_NE(window, 0u) << ReadFile(errPath);
    ExpectWindowAt(d, window, 0, 0, 1024, 768);
    ExpectTheField(CaptureWindow(d, window));
    // The first size's window went before the second came.
    EXPECT_EQ(ViewableTopLevelWindows(d), 1);
    EXPECT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
    // The first size's image went when the second was made; the second goes
    // with the program, once the server has let go of the closed connection.
    const pid_t program = pid;
    EXPECT_EQ(SharedSegmentsMadeBy(program), 1);
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0) << ReadFile(errPath);
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (SharedSegmentsMadeBy(program) > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(SharedSegmentsMadeBy(program), 0);
}

// A frame reaches the X server in one piece: whenever the screen is looked
// at, every lit pixel is an image of one and the same frame, in its grey.
// (SDL and Wine show a paint in several requests, and a capture may fall
// between them; so does the X11 window system without shared memory.)
TEST_F(DesktopTest, EveryLookAtTheScreenShowsOneWholeFrame) {
    if (!OnOurX11WindowSystem()) GTEST_SKIP() << "SDL and Wine show a paint in several requests";
    const uint32_t started = static_cast<uint32_t>(std::time(nullptr));
    StartProgram();
    ASSERT_NE(WaitForWindow(), 0u);
    std::this_thread::sleep_for(1s);
    Screenshot shot = Capture();
    const uint32_t seed =
        SeedOf(StarsAwayFromLenses(shot), shot.width, shot.height, started - 1, started + 15);
    for (int look = 0; look < 4; ++look) {
        if (look > 0) {
            std::this_thread::sleep_for(330ms);
            shot = Capture();
        }
        const int lit =
            static_cast<int>(std::count_if(shot.pixels.begin(), shot.pixels.end(), IsStarGrey));
        EXPECT_GE(lit, 3500) << "look " << look;
        const FrameFit fit = BestFrameFor(shot, seed);
        EXPECT_EQ(fit.unexplained, 0)
            << "look " << look << ": the nearest frame (" << fit.elapsed << " ms, seed " << seed
            << ") leaves lit pixels no image of it explains";
    }
}

// The settings in an ordinary window, on each window system: the program
// sees ceil(643 / 3) x ceil(401 / 3) pixels, each shown as a 3 x 3 block,
// the last column and row cut at the window's edge, on the chosen
// background, with the seed's first 50 stars.
TEST_F(DesktopTest, SettingsTakeEffectInAWindow) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "orvelix.exe ignores its command line";
    pid = Start({ORVELIX_BINARY, "--window=643x401", "--pixel-size", "3", "--stars", "50", "--seed",
                 "777", "--period", "600", "--background", "102030", "--interval", "100"},
                {}, errPath);
    ASSERT_GT(pid, 0);
    const Window window = WaitForWindow();
    ASSERT_NE(window, 0u) << ReadFile(errPath);
    // The first frame draws every star at once.
    const Screenshot shot = ShotWhen([&] { return CaptureWindow(display, window); },
                                     [](const Screenshot& s) { return LitPixels(s) > 0; }, 10s);
    ASSERT_EQ(shot.width, 643);
    ASSERT_EQ(shot.height, 401);
    EXPECT_EQ(MostCommonColour(shot), 0x102030u);
    int mixed = 0;
    const Screenshot program = Unblocked(shot, 3, mixed);
    ASSERT_EQ(program.width, 215);
    ASSERT_EQ(program.height, 134);
    EXPECT_EQ(mixed, 0) << "pixels of a block differ";
    // 50 stars and their lensed images: three pixels a star at the most.
    EXPECT_GE(LitPixels(program), 45);
    EXPECT_LE(LitPixels(program), 3 * 50);
    FieldSettings settings;
    settings.stars = 50;
    settings.periodMs = 600000;
    settings.searchMs = 5000;
    EXPECT_EQ(BestFrameFor(program, 777, settings).unexplained, 0);
    Type("key x");
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0);
    EXPECT_EQ(ReadFile(errPath), "");
}

// Every pixel size on the full screen, each pixel shown as one colour over
// its whole block, the last ones cut at the screen's edge, and together a
// frame of the seed's field.
TEST_F(DesktopTest, EveryPixelSizeShowsTheFieldInWholeBlocks) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "orvelix.exe ignores its command line";
    for (const int size : {2, 3, 5, 7, 8}) {
        SCOPED_TRACE("pixel size " + std::to_string(size));
        pid = Start({ORVELIX_BINARY, "--pixel-size", std::to_string(size), "--seed", "777"}, {},
                    errPath);
        ASSERT_GT(pid, 0);
        ASSERT_NE(WaitForWindow(), 0u) << ReadFile(errPath);
        // The first frame draws every star at once.
        ExpectFieldInBlocks(CaptureWhen([](const Screenshot& s) { return LitPixels(s) > 0; }), size,
                            777, 1000);
        StopGroup(pid);
        EXPECT_EQ(ReadFile(errPath), "");
    }
}

// Each of the window system's settings alone, as a user gives one: the
// window shows it, with no other setting to bring the adjusted screen in.
TEST_F(DesktopTest, EachWindowSystemSettingAloneTakesEffect) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "orvelix.exe ignores its command line";
    struct Case {
        const char* option;
        const char* value;
    };
    for (const Case& c :
         {Case{"--background", "102030"}, Case{"--seed", "777"}, Case{"--pixel-size", "3"}}) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        pid = Start({ORVELIX_BINARY, "--window=643x401", c.option, c.value}, {}, errPath);
        ASSERT_GT(pid, 0);
        const Window window = WaitForWindow();
        ASSERT_NE(window, 0u) << ReadFile(errPath);
        // The first frame draws every star at once.
        const Screenshot shot = ShotWhen([&] { return CaptureWindow(display, window); },
                                         [](const Screenshot& s) { return LitPixels(s) > 0; }, 10s);
        ASSERT_EQ(shot.width, 643);
        ASSERT_EQ(shot.height, 401);
        const std::string option = c.option;
        if (option == "--background") {
            EXPECT_EQ(MostCommonColour(shot), 0x102030u);
        } else if (option == "--seed") {
            EXPECT_EQ(BestFrameFor(shot, 777).unexplained, 0);
        } else {
            int mixed = 0;
            const Screenshot program = Unblocked(shot, 3, mixed);
            EXPECT_EQ(program.width, 215);
            EXPECT_EQ(mixed, 0) << "pixels of a block differ";
            EXPECT_GE(LitPixels(program), 1000);
        }
        Type("key x");
        EXPECT_EQ(ExitCodeWithin(pid, 5s), 0);
        EXPECT_EQ(ReadFile(errPath), "");
    }
}

// On a chosen background a pixel a dot leaves takes that colour: after 200
// frames of lenses on their orbit the screen shows the colour and the
// stars only, and a frame of the seed's field.
TEST_F(DesktopTest, AChosenBackgroundKeepsNoTraceOfTheDots) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "orvelix.exe ignores its command line";
    pid = Start({ORVELIX_BINARY, "--background", "204080", "--seed", "777", "--interval", "20"}, {},
                errPath);
    ASSERT_GT(pid, 0);
    ASSERT_NE(WaitForWindow(), 0u) << ReadFile(errPath);
    std::this_thread::sleep_for(4500ms);
    const Screenshot shot = Capture();
    EXPECT_EQ(MostCommonColour(shot), 0x204080u);
    EXPECT_EQ(PixelsNeitherStarsNor(shot, 0x204080), 0);
    EXPECT_EQ(BestFrameFor(shot, 777).unexplained, 0) << "pixels no frame of the field explains";
    Type("key x");
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0);
    EXPECT_EQ(ReadFile(errPath), "");
}

// -fps, as hacks take it: the frame rate in the bottom-left corner, near
// the twenty frames a second it draws, its glyphs about a fiftieth of the
// screen's height, on a box of the background (black unless one is
// chosen, dark text on a light one), and every other pixel the program's.
TEST_F(DesktopTest, TheFrameRateShowsInACornerAndNothingElse) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "orvelix.exe ignores its command line";
    struct Labelled {
        std::vector<std::string> settings;
        uint32_t background, ink;
    };
    const Labelled cases[] = {
        {{}, 0x000000, 0xFFFFFF},
        {{"--background", "204080"}, 0x204080, 0xFFFFFF},
        {{"--background", "e0e0d0"}, 0xE0E0D0, 0x000000},
    };
    for (const Labelled& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.background);
        std::vector<std::string> argv{ORVELIX_BINARY, "-fps", "--seed", "777"};
        argv.insert(argv.end(), c.settings.begin(), c.settings.end());
        pid = Start(argv, {}, errPath);
        ASSERT_GT(pid, 0);
        ASSERT_NE(WaitForWindow(), 0u) << ReadFile(errPath);
        std::this_thread::sleep_for(2500ms);
        Screenshot shot = Capture();
        const int scale = FrameRateScale(shot.height);
        const FrameRateLabel blank = MakeFrameRateLabel("", scale, c.background);
        const int left = FRAME_RATE_MARGIN, top = shot.height - FRAME_RATE_MARGIN - blank.height;
        const Screenshot corner = Crop(shot, left, top, blank.width, blank.height);
        std::string shown;
        for (int tenths = 150; tenths <= 250 && shown.empty(); ++tenths) {
            const std::string text = FrameRateText(tenths / 10.0);
            if (MakeFrameRateLabel(text, scale, c.background).pixels == corner.pixels) shown = text;
        }
        EXPECT_NE(shown, "") << "no frame rate from 15 to 25 a second in the corner";
        // The text as a person reads it: its ink's rows, and the box's
        // colour around it.
        int inkTop = corner.height, inkBottom = -1, boxed = 0;
        for (int y = 0; y < corner.height; ++y)
            for (int x = 0; x < corner.width; ++x) {
                const uint32_t p = corner.At(x, y);
                if (p == c.ink) inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y);
                boxed += p == c.background;
            }
        const int inkHeight = inkBottom - inkTop + 1;
        EXPECT_GE(inkHeight, shot.height / 50 - 4);
        EXPECT_LE(inkHeight, shot.height / 50 + 4);
        EXPECT_GT(boxed, corner.width * corner.height / 2) << "the box is not the background";
        // Outside the label, a frame of the seed's field and nothing else.
        for (int y = top; y < top + blank.height; ++y)
            for (int x = left; x < left + blank.width; ++x)
                shot.pixels[static_cast<size_t>(y) * shot.width + x] = c.background;
        EXPECT_EQ(PixelsNeitherStarsNor(shot, c.background), 0);
        EXPECT_EQ(BestFrameFor(shot, 777).unexplained, 0)
            << "pixels no frame of the field explains";
        Type("key x");
        EXPECT_EQ(ExitCodeWithin(pid, 5s), 0);
        EXPECT_EQ(ReadFile(errPath), "");
    }
}

// The label shows each second's rate anew: ten paints in the first second
// read 10.0 fps, twenty in the next 20.0 fps, in the corner of the window.
TEST(FrameRateLabel, EachSecondsRateReplacesTheLast) {
    ShowFrameRate(true);
    window_system::WindowView window{};
    window.width = 640;
    window.height = 480;
    window_system::OverlayImage image;
    const auto labelAfter = [&](uint64_t fromMs, int paints, uint64_t spanMs) {
        bool shown = false;
        for (int i = 1; i <= paints; ++i)
            shown = LayFrameRateLabel(
                window, fromMs + spanMs * static_cast<uint64_t>(i) / static_cast<uint64_t>(paints),
                image);
        EXPECT_TRUE(shown);
        return std::vector<uint32_t>(
            image.pixels, image.pixels + static_cast<size_t>(image.width) * image.height);
    };
    EXPECT_FALSE(LayFrameRateLabel(window, 0, image)) << "a rate before any second passed";
    const int scale = FrameRateScale(window.height);
    EXPECT_TRUE(labelAfter(0, 10, 1000) == MakeFrameRateLabel("10.0 fps", scale).pixels);
    EXPECT_EQ(image.x, FRAME_RATE_MARGIN);
    EXPECT_EQ(image.y, window.height - FRAME_RATE_MARGIN - image.height);
    EXPECT_TRUE(labelAfter(1000, 20, 1000) == MakeFrameRateLabel("20.0 fps", scale).pixels);
    ShowFrameRate(false);
}

// The label's glyphs are about a fiftieth of the screen's height at every
// size, readable at 1920 x 1080 (at least 18 pixels), and one pixel a
// glyph's pixel on the smallest windows.
TEST(FrameRateLabel, GlyphsAboutAFiftiethOfTheHeight) {
    for (const int height : {480, 768, 1080, 1440, 2160, 4320}) {
        const int glyphs = FrameRateScale(height) * FRAME_RATE_GLYPH_HEIGHT;
        EXPECT_LE(std::abs(glyphs - height / 50), FRAME_RATE_GLYPH_HEIGHT / 2 + 1) << height;
    }
    EXPECT_GE(FrameRateScale(1080) * FRAME_RATE_GLYPH_HEIGHT, 18);
    EXPECT_EQ(FrameRateScale(100), 1);
    EXPECT_EQ(FrameRateScale(300), 1);
}

// -display names the X server, as hacks take it: with DISPLAY unset, and a
// Wayland compositor named that would otherwise be chosen, the window
// opens on the server named.
TEST_F(DesktopTest, TheDisplayOptionNamesTheXServer) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "orvelix.exe ignores its command line";
    pid = Start({ORVELIX_BINARY, "-display", DisplayString(display), "--window=300x200"},
                {"DISPLAY", "WAYLAND_DISPLAY=no-such-compositor"}, errPath);
    ASSERT_GT(pid, 0);
    const Window window = WaitForWindow();
    ASSERT_NE(window, 0u) << ReadFile(errPath);
    std::this_thread::sleep_for(1s);
    EXPECT_GE(LitPixels(CaptureWindow(display, window)), 100);
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0);
    EXPECT_EQ(ReadFile(errPath), "");
}

// Nothing drawn that nobody sees: a full-screen program covered by a
// full-screen override-redirect window, or minimised under openbox, wakes
// at most once a second; shown again, it draws at once the frame of that
// moment of its clock, and goes on at twenty frames a second.
TEST_F(DesktopTest, AHiddenScreenSleepsAndShowsTheFrameOfNowAgain) {
    if (!OnOurX11WindowSystem()) GTEST_SKIP() << "the waiting is our X11 window system's";
    struct Case {
        const char* how;
        bool underOpenbox;
    };
    for (const Case& c : {Case{"covered", false}, Case{"minimised", true}}) {
        SCOPED_TRACE(c.how);
        pid_t manager = -1;
        if (c.underOpenbox) {
            manager = Start({"/usr/bin/openbox"}, {}, errPath + ".wm");
            ASSERT_GT(manager, 0);
            std::this_thread::sleep_for(1s);
        }
        pid = Start({ORVELIX_BINARY, "--seed", "777", "--period", "60"}, {}, errPath);
        ASSERT_GT(pid, 0);
        // Under a window manager, inside its frame.
        const Window window = WaitForFramedWindow();
        ASSERT_NE(window, 0u) << ReadFile(errPath);
        const auto started = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(1s);
        Window cover = 0;
        char id[32];
        std::snprintf(id, sizeof id, "%lu", window);
        if (c.underOpenbox) {
            Type(std::string("windowminimize ") + id);
        } else {
            XSetWindowAttributes attributes{};
            attributes.override_redirect = True;
            attributes.background_pixel = 0x406080;
            cover = XCreateWindow(
                display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(ScreenWidth()),
                static_cast<unsigned>(ScreenHeight()), 0, CopyFromParent, InputOutput,
                CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
            XMapRaised(display, cover);
            XSync(display, False);
        }
        std::this_thread::sleep_for(500ms);
        const long before = SleepsOf(pid);
        std::this_thread::sleep_for(10s);
        const long hidden = SleepsOf(pid) - before;
        EXPECT_LE(hidden, 10) << "it woke " << hidden
                              << " times in 10 s while it could not be seen";
        if (c.underOpenbox) {
            Type(std::string("windowactivate ") + id);
        } else {
            XDestroyWindow(display, cover);
            XSync(display, False);
        }
        std::this_thread::sleep_for(150ms);
        ExpectTheFrameOfNowAndFramesAgain(Capture(), started, pid);
        Type("key x");
        EXPECT_EQ(ExitCodeWithin(pid, 5s), 0);
        EXPECT_EQ(ReadFile(errPath), "");
        StopGroup(manager);
    }
}

// The interval between frames, as given: a quarter of a second wakes the
// program four times a second, not the default twenty (twice a frame at
// most: with the next frame that far off, a put's completion is read when
// it comes).
// What it takes for a window that cannot be seen, and what it does not: a
// window partly covered (a terminal over a corner of the wallpaper) goes on
// drawing; one that a window manager marks hidden (_NET_WM_STATE_HIDDEN,
// as some keep a minimised window mapped) sleeps until the mark goes.
TEST_F(DesktopTest, APartlyCoveredWindowDrawsAndOneMarkedHiddenSleeps) {
    if (!OnOurX11WindowSystem()) GTEST_SKIP() << "the waiting is our X11 window system's";
    pid = Start({ORVELIX_BINARY, "--window=400x300"}, {}, errPath);
    ASSERT_GT(pid, 0);
    const Window window = WaitForWindow();
    ASSERT_NE(window, 0u) << ReadFile(errPath);
    std::this_thread::sleep_for(1s);
    const auto wakesOver = [&](std::chrono::milliseconds span) {
        const long before = SleepsOf(pid);
        std::this_thread::sleep_for(span);
        return SleepsOf(pid) - before;
    };

    // A window over its top-left quarter.
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &a));
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window corner =
        XCreateWindow(display, DefaultRootWindow(display), x, y, 200, 150, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(display, corner);
    XSync(display, False);
    std::this_thread::sleep_for(300ms);
    EXPECT_GE(wakesOver(2s), 30) << "a partly covered window stopped drawing";
    XDestroyWindow(display, corner);

    // Marked hidden while mapped, then shown again.
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&hidden), 1);
    XSync(display, False);
    std::this_thread::sleep_for(300ms);
    EXPECT_LE(wakesOver(2s), 3) << "a window marked hidden went on drawing";
    XDeleteProperty(display, window, state);
    XSync(display, False);
    std::this_thread::sleep_for(300ms);
    EXPECT_GE(wakesOver(2s), 30) << "shown again, it did not draw";
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0);
    EXPECT_EQ(ReadFile(errPath), "");
}

TEST_F(DesktopTest, TheIntervalSetsHowOftenItWakes) {
    if (!OnOurX11WindowSystem()) GTEST_SKIP() << "the waiting is our X11 window system's";
    pid = Start({ORVELIX_BINARY, "--interval", "250"}, {}, errPath);
    ASSERT_GT(pid, 0);
    ASSERT_NE(WaitForWindow(), 0u) << ReadFile(errPath);
    std::this_thread::sleep_for(1s);
    const long before = SleepsOf(pid);
    std::this_thread::sleep_for(3s);
    const long sleeps = SleepsOf(pid) - before;
    ASSERT_GE(before, 0);
    const long frames = 3 * 1000 / 250;
    EXPECT_GE(sleeps, frames / 2) << "the program did not wake for its frames";
    EXPECT_LE(sleeps, frames * 5 / 2) << "the program woke more often than its interval";
    Type("key Escape");
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0);
}

// A value out of its range ends before any window opens, with one line
// naming the option and its range, and exit 2.
TEST_F(DesktopTest, ABadSettingExitsTwoBeforeAnyWindow) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "orvelix.exe ignores its command line";
    const int before = ViewableTopLevelWindows(display);
    pid = Start({ORVELIX_BINARY, "--window", "--stars", "100001"}, {}, errPath);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 2);
    EXPECT_EQ(ViewableTopLevelWindows(display), before);
    const std::string said = ReadFile(errPath);
    EXPECT_EQ(said.rfind("orvelix: --stars takes a whole number from 1 to 100000, not '100001'", 0),
              0u)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

}  // namespace
