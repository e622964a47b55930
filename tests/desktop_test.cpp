// The desktop program on a real X server, checked as a person would: what
// the screen shows and what the keys do. DISPLAY names the server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "display/application.h"
#include "display/renderer.h"
#include "sim/lens_orbit.h"
#include "sim/random.h"
#include "sim/star_field.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
// clang-format on

extern char** environ;

namespace {

using namespace std::chrono_literals;

struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
    uint32_t At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return pixels[static_cast<size_t>(y) * width + x];
    }
};

bool IsStarGrey(uint32_t p) {
    const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    return r == g && g == b && r >= 192;
}

// Starts a program with `environment` changed as given ("NAME=value" sets,
// "NAME" alone removes), stderr to `errPath`.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& errPath) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& change : environment) {
            const std::string name = change.substr(0, change.find('='));
            replaced |= entry.compare(0, name.size() + 1, name + "=") == 0;
        }
        if (!replaced) env.push_back(entry);
    }
    for (const std::string& change : environment)
        if (change.find('=') != std::string::npos) env.push_back(change);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // A group of its own, so that a program started through a wrapper
    // (Wine) can be stopped with everything it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// Waits for the process to end and forgets it; -1 if it is still running
// after `limit`.
int ExitCodeWithin(pid_t& pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= end) return -1;
        std::this_thread::sleep_for(20ms);
    }
}

// The program under test: the desktop build, or the Windows build under Wine
// when ORVELIX_WINDOWS_PROGRAM names it.
const char* WindowsProgram() {
    const char* exe = std::getenv("ORVELIX_WINDOWS_PROGRAM");
    return exe != nullptr && *exe != '\0' ? exe : nullptr;
}

void StopGroup(pid_t& pid) {
    if (pid > 0) {
        kill(-pid, SIGKILL);
        ExitCodeWithin(pid, std::chrono::seconds(5));
        pid = -1;
    }
    // Wine's own processes would outlive a killed program and confuse the
    // next one: stop them all.
    if (WindowsProgram() != nullptr) std::system("wineserver -k >/dev/null 2>&1; wineserver -w");
}

// Whether the program under test draws through our X11 window system.
bool OnOurX11WindowSystem() {
    const char* system = std::getenv("ORVELIX_WINDOW_SYSTEM");
    return WindowsProgram() == nullptr && (system == nullptr || std::string(system) != "sdl");
}

std::vector<std::string> ProgramCommand() {
    if (WindowsProgram() != nullptr) return {ORVELIX_WINE_RUN, WindowsProgram()};
    return {ORVELIX_BINARY};
}

std::string ReadFile(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// What `window` shows, all of it.
Screenshot CaptureWindow(Display* display, Window window) {
    Screenshot shot;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a)) return shot;
    XImage* image = XGetImage(display, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (image == nullptr) return shot;
    shot.width = a.width;
    shot.height = a.height;
    shot.pixels.resize(static_cast<size_t>(a.width) * a.height);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            shot.pixels[static_cast<size_t>(y) * a.width + x] =
                static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
    return shot;
}

class DesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X server at DISPLAY";
        // A folder of this test's own, so that runs side by side keep apart.
        std::string pattern = ::testing::TempDir() + "orvelix-desktop-XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        folder = pattern;
        errPath = folder + "/stderr.txt";
    }
    void TearDown() override {
        StopGroup(pid);
        if (display != nullptr) XCloseDisplay(display);
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }

    int ScreenWidth() { return DisplayWidth(display, DefaultScreen(display)); }
    int ScreenHeight() { return DisplayHeight(display, DefaultScreen(display)); }

    void StartProgram() {
        pid = Start(ProgramCommand(), {}, errPath);
        ASSERT_GT(pid, 0);
    }

    // The program's mapped top-level window, once it is up.
    Window WaitForWindow() { return WaitForWindowOn(display); }

    static Window WaitForWindowOn(Display* display) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            Window root, parent, *children = nullptr;
            unsigned count = 0;
            Window found = 0;
            XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
            for (unsigned i = 0; i < count && found == 0; ++i) {
                XClassHint hint;
                XWindowAttributes attributes;
                if (XGetClassHint(display, children[i], &hint)) {
                    // "orvelix" from SDL, "orvelix.exe" or "orvelix.scr" from Wine.
                    const std::string name = hint.res_name ? hint.res_name : "";
                    const bool ours =
                        name == "orvelix" || name == "orvelix.exe" || name == "orvelix.scr";
                    XFree(hint.res_name);
                    XFree(hint.res_class);
                    if (ours && XGetWindowAttributes(display, children[i], &attributes) &&
                        attributes.map_state == IsViewable)
                        found = children[i];
                }
            }
            if (children != nullptr) XFree(children);
            if (found != 0) return found;
            std::this_thread::sleep_for(50ms);
        }
        return 0;
    }

    Screenshot Capture() { return CaptureOf(display); }

    static Screenshot CaptureOf(Display* display) {
        return CaptureWindow(display, DefaultRootWindow(display));
    }

    void Type(const std::string& xdotoolArguments) {
        const std::string command = "xdotool " + xdotoolArguments;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    Display* display = nullptr;
    pid_t pid = -1;
    std::string folder;
    std::string errPath;
};

uint32_t MostCommonColour(const Screenshot& shot) {
    std::map<uint32_t, int> counts;
    for (uint32_t p : shot.pixels) ++counts[p];
    uint32_t common = 0;
    int most = -1;
    for (const auto& [colour, count] : counts) {
        if (count > most) {
            common = colour;
            most = count;
        }
    }
    return common;
}

// Star greys more than 300 pixels from anywhere the lenses go, where every
// star is drawn on its own pixel at every moment: 0 elsewhere, whatever the
// desktop colour.
std::vector<uint32_t> StarsAwayFromLenses(const Screenshot& shot) {
    std::vector<uint32_t> stars(shot.pixels.size(), 0);
    const int cx = shot.width / 2, cy = shot.height / 2;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const bool nearOrbit = std::abs(x - cx) <= 256 + 302 && std::abs(y - cy) <= 64 + 302;
            const uint32_t p = shot.At(x, y);
            if (!nearOrbit && IsStarGrey(p)) stars[static_cast<size_t>(y) * shot.width + x] = p;
        }
    return stars;
}

// Lit pixels within two pixels of (x, y).
int LitAround(const Screenshot& shot, int x, int y) {
    int lit = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) lit += IsStarGrey(shot.At(x + dx, y + dy));
    return lit;
}

// The most lit pixels around both lens dots at once, over the whole orbit
// on a screen of the shot's size.
int BestLensDots(const Screenshot& shot) {
    screenWidth = shot.width;
    screenHeight = shot.height;
    int best = 0;
    for (uint32_t elapsed = 0; elapsed < ORBIT_PERIOD_MS; ++elapsed) {
        PlaceLenses(elapsed);
        best = std::max(
            best, std::min(LitAround(shot, lensA.x, lensA.y), LitAround(shot, lensB.x, lensB.y)));
    }
    return best;
}

// The whole field of a screen of the shot's size: about one star pixel for
// each star, and the two lens dots where the orbit puts them.
void ExpectTheField(const Screenshot& shot) {
    const int stars =
        static_cast<int>(std::count_if(shot.pixels.begin(), shot.pixels.end(), IsStarGrey));
    EXPECT_GE(stars, 3500);
    EXPECT_LE(stars, 4400);
    EXPECT_GE(BestLensDots(shot), 4) << "no two lens dots where the orbit puts them";
}

// The window lies at (x, y) on its root, `width` x `height`.
void ExpectWindowAt(Display* display, Window window, int x, int y, int width, int height) {
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &a));
    int atX = -1, atY = -1;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &atX, &atY, &child);
    EXPECT_EQ(atX, x);
    EXPECT_EQ(atY, y);
    EXPECT_EQ(a.width, width);
    EXPECT_EQ(a.height, height);
}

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
    EXPECT_EQ(sizes, (std::vector<unsigned long>{16, 32, 48}));
}

TEST_F(DesktopTest, CapitalXIsIgnoredAndLowerCaseXCloses) {
    StartProgram();
    ASSERT_NE(WaitForWindow(), 0u);
    Type("type X");
    EXPECT_EQ(ExitCodeWithin(pid, 1s), -1) << "X closed the program";
    Type("type x");
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0);
}

// Star pixels in the rectangle [x0, x1) x [y0, y1).
int StarsIn(const Screenshot& shot, int x0, int y0, int x1, int y1) {
    int stars = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) stars += IsStarGrey(shot.At(x, y));
    return stars;
}

TEST_F(DesktopTest, UncoveredPartsComeBackWithTheirStars) {
    StartProgram();
    ASSERT_NE(WaitForWindow(), 0u);
    std::this_thread::sleep_for(1s);
    // The top-left corner, away from where the lenses move most.
    const int x1 = 400, y1 = 200;
    const int before = StarsIn(Capture(), 0, 0, x1, y1);
    ASSERT_GT(before, 50);

    // Another window covers the corner for a moment, then goes away.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x808080;
    const Window cover =
        XCreateWindow(display, DefaultRootWindow(display), 0, 0, x1, y1, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    std::this_thread::sleep_for(300ms);
    EXPECT_LT(StarsIn(Capture(), 0, 0, x1, y1), before / 10) << "the cover did not cover";
    XDestroyWindow(display, cover);
    XSync(display, False);
    std::this_thread::sleep_for(500ms);

    const int after = StarsIn(Capture(), 0, 0, x1, y1);
    EXPECT_NEAR(after, before, before / 10 + 2) << "the uncovered corner lost its stars";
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

// How many times the process's first thread has gone to sleep.
long SleepsOf(pid_t pid) {
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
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

// ---- in an ordinary window ----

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

int ViewableTopLevelWindows(Display* display) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    int viewable = 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        viewable += XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable;
    }
    if (children != nullptr) XFree(children);
    return viewable;
}

class GuestWindowTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (WindowsProgram() != nullptr) GTEST_SKIP() << "the screensaver modes are X11's";
        // A plain window of somebody else's, away from the screen's corner.
        host = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 50, 800, 600, 0, 0,
                                   0x203040);
        XMapWindow(display, host);
        XSync(display, False);
        std::this_thread::sleep_for(200ms);
    }
    void TearDown() override {
        if (host != 0 && display != nullptr) XDestroyWindow(display, host);
        DesktopTest::TearDown();
    }
    void StartGuest() {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", host);
        pid = Start({ORVELIX_BINARY, "--window-id", id}, {}, errPath);
        ASSERT_GT(pid, 0);
    }
    Window host = 0;
};

TEST_F(GuestWindowTest, DrawsTheAnimationForTheWindowsSizeAndStartsAgainWhenItChanges) {
    const int before = ViewableTopLevelWindows(display);
    StartGuest();
    std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
    EXPECT_EQ(ViewableTopLevelWindows(display), before) << "a window of its own appeared";

    struct Size {
        int width, height;
    };
    for (const Size size : {Size{800, 600}, Size{640, 400}}) {
        SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
        if (size.width != 800) {
            XResizeWindow(display, host, size.width, size.height);
            XSync(display, False);
            std::this_thread::sleep_for(1500ms);
        }
        const Screenshot shot = CaptureWindow(display, host);
        ASSERT_EQ(shot.width, size.width);
        const int stars =
            static_cast<int>(std::count_if(shot.pixels.begin(), shot.pixels.end(), IsStarGrey));
        // A field for another size would be cut off by the window or leave
        // part of it empty.
        EXPECT_GE(stars, 3500);
        EXPECT_LE(stars, 4400);
        EXPECT_GE(StarsIn(shot, 0, 0, size.width / 2, size.height / 2), 700);
        EXPECT_GE(StarsIn(shot, size.width / 2, size.height / 2, size.width, size.height), 700);
        EXPECT_GE(BestLensDots(shot), 4) << "no two lens dots where the orbit puts them";
    }

    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 2s), 0);
    EXPECT_EQ(ReadFile(errPath), "");
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display, host, &a)) << "the guest destroyed the window";
    EXPECT_EQ(a.map_state, IsViewable) << "the guest unmapped the window";
    EXPECT_EQ(a.x, 100);
    EXPECT_EQ(a.width, 640);
}

// The preview pane of xscreensaver-settings starts a hack with both --root
// and --window-id, and XSCREENSAVER_WINDOW set too (here to another window,
// the root, so that a program that took it would draw elsewhere); many
// ~/.xscreensaver files write the options with one dash.
TEST_F(GuestWindowTest, DrawsThePreviewAsScreensaverSettingsStartIt) {
    char id[32], root[32];
    std::snprintf(id, sizeof id, "0x%lx", host);
    std::snprintf(root, sizeof root, "0x%lx", DefaultRootWindow(display));
    const std::vector<std::vector<std::string>> lines = {{"--root", "--window-id", id},
                                                         {"-window-id", id, "-root"}};
    for (const std::vector<std::string>& line : lines) {
        SCOPED_TRACE(line[0]);
        std::vector<std::string> argv{ORVELIX_BINARY};
        argv.insert(argv.end(), line.begin(), line.end());
        pid = Start(argv, {"XSCREENSAVER_WINDOW=" + std::string(root)}, errPath);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(1500ms);
        ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
        const Screenshot shot = CaptureWindow(display, host);
        const int stars =
            static_cast<int>(std::count_if(shot.pixels.begin(), shot.pixels.end(), IsStarGrey));
        EXPECT_GE(stars, 3500);
        EXPECT_LE(stars, 4400);
        kill(pid, SIGTERM);
        EXPECT_EQ(ExitCodeWithin(pid, 2s), 0);
        EXPECT_EQ(ReadFile(errPath), "");
    }
}

TEST_F(GuestWindowTest, EndsQuietlyOnEachStopSignalAndWhenTheWindowGoes) {
    for (const int signal : {SIGINT, SIGHUP, 0}) {
        SCOPED_TRACE(::testing::Message() << "signal " << signal);
        StartGuest();
        std::this_thread::sleep_for(700ms);
        if (signal != 0) {
            kill(pid, signal);
        } else {
            XDestroyWindow(display, host);
            XSync(display, False);
            host = 0;
        }
        EXPECT_EQ(ExitCodeWithin(pid, 2s), 0);
        EXPECT_EQ(ReadFile(errPath), "");
    }
}

// The command line is read before any display is opened: --help and
// --version print and exit 0, bad arguments exit 2 with one line of usage.
TEST_F(GuestWindowTest, CommandLinesThatOpenNoDisplay) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {
        {{"--help"}, 0}, {{"--version"}, 0},   {{"--window-id"}, 2},    {{"--window-id", "abc"}, 2},
        {{"--nope"}, 2}, {{"--root", "x"}, 2}, {{"--window=0x400"}, 2}, {{"--window=-5x5"}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{ORVELIX_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(argv.back());
        pid = Start(argv, {"DISPLAY", "WAYLAND_DISPLAY"}, errPath);
        EXPECT_EQ(ExitCodeWithin(pid, 5s), c.exitCode);
        const std::string err = ReadFile(errPath);
        if (c.exitCode == 0) {
            EXPECT_EQ(err, "");
            continue;
        }
        EXPECT_EQ(err.rfind("orvelix: ", 0), 0u) << err;
        EXPECT_NE(err.find("usage: orvelix"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// --help and --version into a full disk: one line saying so, exit 1.
TEST_F(GuestWindowTest, PrintingThatFailsExitsOneWithOneLine) {
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        pid = Start({"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", ORVELIX_BINARY, option},
                    {"DISPLAY", "WAYLAND_DISPLAY"}, errPath);
        EXPECT_EQ(ExitCodeWithin(pid, 5s), 1);
        EXPECT_EQ(ReadFile(errPath),
                  "orvelix: cannot write to standard output: No space left on device\n");
    }
}

// A window system the table does not have is refused before any display
// is opened, whatever the mode.
TEST_F(GuestWindowTest, AnUnknownWindowSystemExitsTwoNamingTheChoices) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "the Windows program has one window system";
    for (const char* mode : {"--window", "--root"}) {
        SCOPED_TRACE(mode);
        pid = Start({ORVELIX_BINARY, mode}, {"ORVELIX_WINDOW_SYSTEM=directfb"}, errPath);
        EXPECT_EQ(ExitCodeWithin(pid, 5s), 2);
        EXPECT_EQ(ReadFile(errPath),
                  "orvelix: ORVELIX_WINDOW_SYSTEM must be wayland, x11 or sdl\n");
    }
}

TEST_F(GuestWindowTest, AWindowIdThatNamesNoWindowExitsOneNamingIt) {
    pid = Start({ORVELIX_BINARY, "--window-id", "0x7ffff00"}, {}, errPath);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 1);
    EXPECT_EQ(ReadFile(errPath), "orvelix: no window 0x7ffff00 on this display\n");
}

// Under the real xscreensaver, which runs animations only for a user who is
// not root: a private home of `nobody` whose ~/.xscreensaver lists the
// program, as a user's would.
class XscreensaverTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (WindowsProgram() != nullptr) GTEST_SKIP() << "xscreensaver runs the X11 build";
        if (geteuid() != 0) GTEST_SKIP() << "needs root to run xscreensaver as another user";
        std::string pattern = ::testing::TempDir() + "orvelix-xscreensaver-XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        home = pattern;
        namespace fs = std::filesystem;
        fs::create_directory(home + "/bin");
        fs::copy_file(ORVELIX_BINARY, home + "/bin/orvelix");
        ASSERT_EQ(Run("chown -R nobody:nogroup " + home + " && chmod 755 " + home), 0);
    }
    void TearDown() override {
        // The daemon runs its hacks in process groups of their own: what it
        // started is found before its group goes, while they are still its
        // descendants, and ended with it.
        const std::vector<pid_t> started = OursRunning();
        StopGroup(pid);
        for (const pid_t p : started) kill(p, SIGKILL);
        if (!home.empty()) std::filesystem::remove_all(home);
        DesktopTest::TearDown();
    }

    // The processes this test started: the daemon's descendants, and any
    // that runs the copy of the program in this test's own home (a hack
    // that outlived its parent is the daemon's child no more).
    std::vector<pid_t> OursRunning() const {
        std::map<pid_t, pid_t> parents;
        std::vector<pid_t> ours;
        const std::string program = home + "/bin/orvelix";
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const pid_t p = static_cast<pid_t>(std::stol(name));
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // pid (comm) state ppid ...: the name may hold spaces and parentheses.
            const size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            char state = 0;
            int parent = 0;
            if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
            parents[p] = parent;
            std::error_code failed;
            if (!home.empty() && std::filesystem::read_symlink(entry.path() / "exe", failed) ==
                                     std::filesystem::path(program))
                ours.push_back(p);
        }
        for (const auto& [p, parent] : parents) {
            for (pid_t up = parent; up > 1 && pid > 0; up = parents.count(up) ? parents[up] : 0) {
                if (up != pid) continue;
                if (std::find(ours.begin(), ours.end(), p) == ours.end()) ours.push_back(p);
                break;
            }
        }
        return ours;
    }
    // Whether the program runs among the processes this test started.
    bool OurProgramRuns() const {
        for (const pid_t p : OursRunning()) {
            std::error_code failed;
            const auto exe =
                std::filesystem::read_symlink("/proc/" + std::to_string(p) + "/exe", failed);
            if (exe.filename() == "orvelix") return true;
        }
        return false;
    }

    // A command as `nobody`, with the home and the display of the test.
    std::vector<std::string> AsNobody(const std::vector<std::string>& command) const {
        std::vector<std::string> argv{"/usr/bin/setpriv",
                                      "--reuid=nobody",
                                      "--regid=nogroup",
                                      "--clear-groups",
                                      "/usr/bin/env",
                                      "-i",
                                      "HOME=" + home,
                                      "PATH=" + home + "/bin:/usr/bin:/bin",
                                      "DISPLAY=" + std::string(DisplayString(display))};
        argv.insert(argv.end(), command.begin(), command.end());
        return argv;
    }
    static int Run(const std::string& command) {
        const int status = std::system((command + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int RunAsNobody(const std::string& arguments) {
        std::string command;
        for (const std::string& a : AsNobody({})) command += "'" + a + "' ";
        return Run(command + arguments);
    }
    bool OrvelixRunsWithin(std::chrono::milliseconds limit, bool wanted) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (OurProgramRuns() == wanted) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // Once the screensaver daemon answers `activate` (a command line run as
    // `nobody`), the program it runs draws the star field over the screen,
    // and `deactivate` ends it.
    void ShowsTheStarFieldBetween(const std::string& activate, const std::string& deactivate) {
        ASSERT_GT(pid, 0);
        bool activated = false;
        for (int i = 0; i < 50 && !activated; ++i) {
            std::this_thread::sleep_for(200ms);
            activated = RunAsNobody(activate) == 0;
        }
        ASSERT_TRUE(activated) << ReadFile(errPath);
        ASSERT_TRUE(OrvelixRunsWithin(10s, true)) << "xscreensaver did not start orvelix";
        std::this_thread::sleep_for(1500ms);

        const Screenshot shot = Capture();
        ExpectTheField(shot);

        ASSERT_EQ(RunAsNobody(deactivate), 0);
        EXPECT_TRUE(OrvelixRunsWithin(10s, false)) << "orvelix outlived the screensaver";
    }
    void ShowsTheStarFieldAfter(const std::string& xscreensaverCommand) {
        pid = Start(AsNobody({"xscreensaver", "-no-splash"}), {}, errPath);
        ShowsTheStarFieldBetween(xscreensaverCommand, "xscreensaver-command -deactivate");
    }

    std::string home;
};

// A user's ~/.xscreensaver that lists the program alone.
TEST_F(XscreensaverTest, ActivatingItShowsTheStarFieldAndDeactivatingItEndsTheProgram) {
    std::ofstream(home + "/.xscreensaver") << "mode:\tone\n"
                                              "selected:\t0\n"
                                              "timeout:\t1:00:00\n"
                                              "lock:\tFalse\n"
                                              "splash:\tFalse\n"
                                              "fade:\tFalse\n"
                                              "unfade:\tFalse\n"
                                              "programs:\torvelix --root\t\\n\n";
    ASSERT_EQ(Run("chown nobody:nogroup " + home + "/.xscreensaver"), 0);
    ShowsTheStarFieldAfter("xscreensaver-command -activate");
}

// The way the README gives a user who has no ~/.xscreensaver yet: one
// command, and the program is the last of the animations xscreensaver runs,
// after its own list (which it numbers from 1).
TEST_F(XscreensaverTest, OneCommandListsItForAUserWithoutSettings) {
    const std::string settings = home + "/.xscreensaver";
    ASSERT_FALSE(std::filesystem::exists(settings));
    ASSERT_EQ(RunAsNobody("orvelix --install-xscreensaver"), 0);
    const std::string text = ReadFile(settings);
    int entries = 0;
    for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 2))
        ++entries;
    ASSERT_GT(entries, 0) << text;
    ShowsTheStarFieldAfter("xscreensaver-command -select " + std::to_string(entries));
}

// Debian's package under MATE's screensaver, which finds its animations by
// their entries in applications/screensavers/: the package is unpacked over
// /usr in a mount namespace of the test's own (nothing is installed on the
// machine), and the screensaver runs with a session bus of its own and the
// settings a user gives it to show Orvelix alone.
TEST_F(XscreensaverTest, MatesScreensaverRunsItFromThePackagesEntry) {
    const char* package = std::getenv("ORVELIX_PACKAGE");
    if (package == nullptr || *package == '\0')
        GTEST_SKIP() << "ORVELIX_PACKAGE names no .deb (tools/test.sh sets it once it is made)";
    const std::string root = folder + "/package";
    ASSERT_EQ(Run("dpkg-deb -x '" + std::string(package) + "' '" + root + "'"), 0);
    const std::string busFile = home + "/session-bus";
    const std::string session =
        "gsettings set org.mate.screensaver mode single && "
        "gsettings set org.mate.screensaver themes \"['screensavers-orvelix']\" && "
        "gsettings set org.mate.screensaver lock-enabled false && "
        "echo \"$DBUS_SESSION_BUS_ADDRESS\" > " +
        busFile + " && exec mate-screensaver --no-daemon";
    std::vector<std::string> argv{
        "/usr/bin/unshare",
        "--mount",
        "/bin/sh",
        "-c",
        "mount -t overlay overlay -o \"lowerdir=$0/usr:/usr\" /usr && exec \"$@\"",
        root};
    for (const std::string& a :
         AsNobody({"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", session}))
        argv.push_back(a);
    pid = Start(argv, {}, errPath);
    ASSERT_GT(pid, 0);
    std::string bus;
    for (int i = 0; i < 100 && bus.empty(); ++i) {
        std::this_thread::sleep_for(100ms);
        bus = ReadFile(busFile);
        if (!bus.empty() && bus.back() != '\n') bus.clear();
    }
    ASSERT_FALSE(bus.empty()) << ReadFile(errPath);
    bus.pop_back();
    const std::string command =
        "env DBUS_SESSION_BUS_ADDRESS='" + bus + "' mate-screensaver-command ";
    ShowsTheStarFieldBetween(command + "--activate", command + "--deactivate");
}

// A second X server of the screen's size, for a second program beside the
// first.
class SecondScreen {
  public:
    SecondScreen(int width, int height)
        : SecondScreen({"/usr/bin/Xvfb", "-screen", "0",
                        std::to_string(width) + "x" + std::to_string(height) + "x24"}) {}
    // Any X server that takes -displayfd, started with `command`.
    explicit SecondScreen(std::vector<std::string> argv) {
        int fds[2];
        if (pipe(fds) != 0) return;
        argv.insert(argv.end(), {"-displayfd", "3", "-nolisten", "tcp"});
        std::vector<char*> raw;
        for (std::string& a : argv) raw.push_back(&a[0]);
        raw.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        char number[16] = {};
        ssize_t n = pid_ > 0 ? read(fds[0], number, sizeof number - 1) : -1;
        close(fds[0]);
        if (n <= 0) return;
        name_ = ":" + std::string(number, static_cast<size_t>(n));
        name_.erase(name_.find_last_not_of(" \n") + 1);
        display_ = XOpenDisplay(name_.c_str());
    }
    ~SecondScreen() {
        if (display_ != nullptr) XCloseDisplay(display_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Display* display() const { return display_; }
    const std::string& name() const { return name_; }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
    Display* display_ = nullptr;
};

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

// Guest windows of every kind a display has are drawn in their own visual,
// depth and screen, or refused in one line with exit 1, never run blind: a
// 32-bit window (its pixels opaque), windows of a second screen, an
// input-only window, and a server whose screen has 8 bits a pixel.
TEST_F(DesktopTest, GuestWindowsOfEveryKindAreDrawnOrRefused) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "guest windows are X11's";
    SecondScreen two({"/usr/bin/Xvfb", "-screen", "0", "640x480x24", "-screen", "1", "800x600x24"});
    Display* d = two.display();
    ASSERT_NE(d, nullptr) << "Xvfb did not start";
    XVisualInfo argbVisual;
    ASSERT_TRUE(XMatchVisualInfo(d, 0, 32, TrueColor, &argbVisual));
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(d, RootWindow(d, 0), argbVisual.visual, AllocNone);
    const Window argb =
        XCreateWindow(d, RootWindow(d, 0), 0, 0, 400, 300, 0, 32, InputOutput, argbVisual.visual,
                      CWColormap | CWBorderPixel | CWBackPixel, &attributes);
    const Window onSecond = XCreateSimpleWindow(d, RootWindow(d, 1), 0, 0, 400, 300, 0, 0, 0);
    const Window inputOnly = XCreateWindow(d, RootWindow(d, 0), 0, 0, 100, 100, 0, 0, InputOnly,
                                           CopyFromParent, 0, nullptr);
    for (const Window w : {argb, onSecond, inputOnly}) XMapWindow(d, w);
    XSync(d, False);
    SecondScreen eightBits({"/usr/bin/Xvfb", "-screen", "0", "320x240x8"});
    ASSERT_NE(eightBits.display(), nullptr) << "Xvfb did not start";

    struct Case {
        const char* what;
        const std::string display;
        std::vector<std::string> arguments;
        Window drawn;      // where the field must show, or 0
        const char* said;  // the one line's part for a refusal
    };
    const auto id = [](Window w) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%lx", w);
        return std::string(text);
    };
    const Case cases[] = {
        {"a 32-bit window", two.name(), {"--window-id", id(argb)}, argb, ""},
        {"a window on screen 1", two.name(), {"--window-id", id(onSecond)}, onSecond, ""},
        {"screen 1's root",
         two.name(),
         {"--window-id", id(RootWindow(d, 1))},
         RootWindow(d, 1),
         ""},
        {"an input-only window", two.name(), {"--window-id", id(inputOnly)}, 0, "input-only"},
        {"8 bits a pixel", eightBits.name(), {"--root"}, 0, "depth 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv{ORVELIX_BINARY};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        pid = Start(argv, {"DISPLAY=" + c.display, "XSCREENSAVER_WINDOW"}, errPath);
        ASSERT_GT(pid, 0);
        if (c.drawn == 0) {
            EXPECT_EQ(ExitCodeWithin(pid, 5s), 1);
            const std::string err = ReadFile(errPath);
            EXPECT_NE(err.find(c.said), std::string::npos) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            continue;
        }
        std::this_thread::sleep_for(1500ms);
        ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
        const Screenshot shot = CaptureWindow(d, c.drawn);
        ExpectTheField(shot);
        if (c.drawn == argb) {
            XImage* image = XGetImage(d, argb, 0, 0, 400, 300, AllPlanes, ZPixmap);
            ASSERT_NE(image, nullptr);
            int starsSeenThrough = 0;
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 400; ++x) {
                    const unsigned long p = XGetPixel(image, x, y);
                    starsSeenThrough +=
                        IsStarGrey(static_cast<uint32_t>(p & 0xFFFFFF)) && (p >> 24 & 0xFF) != 0xFF;
                }
            XDestroyImage(image);
            EXPECT_EQ(starsSeenThrough, 0) << "stars that are not opaque";
        }
        kill(pid, SIGTERM);
        EXPECT_EQ(ExitCodeWithin(pid, 2s), 0);
        EXPECT_EQ(ReadFile(errPath), "");
        // Out of the way of the next case's look at its root.
        XUnmapWindow(d, c.drawn);
        XSync(d, False);
    }
}

// The program's top-level window, wherever a window manager has put it.
Window FindProgramWindow(Display* display, Window under) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XClassHint hint;
        XWindowAttributes attributes;
        if (XGetClassHint(display, children[i], &hint)) {
            const bool ours = hint.res_name != nullptr && std::string(hint.res_name) == "orvelix";
            XFree(hint.res_name);
            XFree(hint.res_class);
            if (ours && XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                found = children[i];
        }
        if (found == 0) found = FindProgramWindow(display, children[i]);
    }
    if (children != nullptr) XFree(children);
    return found;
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

// A stop signal while the X server does not answer (stopped): the program
// gives up on it after a second and ends with 0, in a window and as a guest.
TEST_F(DesktopTest, AStopWhileTheServerIsStoppedEndsWithinTheDeadline) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "Wine's signals are Wine's";
    for (const char* mode : {"--window=320x200", "--root"}) {
        SCOPED_TRACE(mode);
        SecondScreen server(320, 200);
        ASSERT_NE(server.display(), nullptr) << "Xvfb did not start";
        pid = Start({ORVELIX_BINARY, mode}, {"DISPLAY=" + server.name(), "XSCREENSAVER_WINDOW"},
                    errPath);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(1s);
        ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
        kill(server.pid(), SIGSTOP);
        kill(pid, SIGTERM);
        const int exitCode = ExitCodeWithin(pid, 3s);
        kill(server.pid(), SIGCONT);
        EXPECT_EQ(exitCode, 0) << "not ended within the deadline";
        StopGroup(pid);
    }
}

// A full screen that changes size (as RandR resizes it): the program starts
// again on the new size, its window covering the new screen with the field
// and the orbit of that size.
// How many shared-memory segments that `creator` made still exist.
int SharedSegmentsMadeBy(pid_t creator) {
    // key shmid perms size cpid ...
    std::istringstream table(ReadFile("/proc/sysvipc/shm"));
    std::string line;
    std::getline(table, line);
    int count = 0;
    while (std::getline(table, line)) {
        long key = 0, size = 0;
        int id = 0, perms = 0, made = 0;
        std::istringstream fields(line);
        fields >> key >> id >> perms >> size >> made;
        if (made == creator) ++count;
    }
    return count;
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

// The calendar second in [from, to] whose star field best explains the
// star pixels away from the lenses.
uint32_t SeedOf(const std::vector<uint32_t>& stars, int width, int height, uint32_t from,
                uint32_t to) {
    uint32_t best = from;
    int bestMatches = -1;
    for (uint32_t seed = from; seed <= to; ++seed) {
        SeedRandom(seed);
        screenWidth = width;
        screenHeight = height;
        const std::vector<Star> field(STAR_COUNT);
        int matches = 0;
        for (const Star& star : field)
            matches +=
                stars[static_cast<size_t>(star.y) * width + star.x] == GreyOf(star.brightness);
        if (matches > bestMatches) {
            best = seed;
            bestMatches = matches;
        }
    }
    return best;
}

// How well the frame of the field of `seed` at `elapsed` explains a shot:
// the lit pixels where no image of that frame lies in that grey.
// Differential drawing leaves a pixel lit only where an image that has not
// moved since was drawn, so a whole frame on the screen has none; it may
// have dark pixels where images lie, since an image moving off a pixel
// erases it under any other image there.
struct FrameFit {
    uint32_t elapsed = 0;
    int unexplained = INT32_MAX;
};

// The settings a field is drawn with, as far as the frame search needs them.
struct FieldSettings {
    int stars = STAR_COUNT;
    double mass = LENS_MASS;
    uint32_t periodMs = ORBIT_PERIOD_MS;
    // How many milliseconds after the first tick to search.
    uint32_t searchMs = ORBIT_PERIOD_MS;
};

// The frame of the field of `seed` that leaves the fewest lit pixels of
// `shot` (the program's pixels) unexplained by any of its images.
FrameFit BestFrameFor(const Screenshot& shot, uint32_t seed,
                      const FieldSettings& settings = FieldSettings{}) {
    SeedRandom(seed);
    screenWidth = shot.width;
    screenHeight = shot.height;
    starCount = settings.stars;
    orbitPeriodMs = settings.periodMs;
    SetLensMass(settings.mass);
    std::vector<Star> field(static_cast<size_t>(starCount));
    std::vector<ImagePoint> images(static_cast<size_t>(ImageCount()));
    stars = field.data();
    currentImages = images.data();
    std::vector<size_t> lit;
    for (size_t i = 0; i < shot.pixels.size(); ++i)
        if (IsStarGrey(shot.pixels[i])) lit.push_back(i);
    // For each pixel, a bit for each star grey (192 to 255) an image of the
    // frame gives it.
    std::vector<uint64_t> greys(shot.pixels.size(), 0);
    FrameFit best;
    LensPoint lastA{-1, -1}, lastB{-1, -1};
    for (uint32_t elapsed = 0; elapsed < settings.searchMs && best.unexplained > 0; ++elapsed) {
        PlaceLenses(elapsed);
        if (lensA.x == lastA.x && lensA.y == lastA.y && lensB.x == lastB.x && lensB.y == lastB.y)
            continue;
        lastA = lensA;
        lastB = lensB;
        // Every distant star has a secondary image on each lens's pixel.
        const bool aShown =
            lensA.x >= 0 && lensA.y >= 0 && lensA.x < shot.width && lensA.y < shot.height;
        const bool bShown =
            lensB.x >= 0 && lensB.y >= 0 && lensB.x < shot.width && lensB.y < shot.height;
        if ((aShown && !IsStarGrey(shot.At(lensA.x, lensA.y))) ||
            (bShown && !IsStarGrey(shot.At(lensB.x, lensB.y))))
            continue;
        ComputeFrame(elapsed);
        std::vector<size_t> marked;
        for (const ImagePoint& p : images) {
            if (p.x < 0 || p.y < 0 || p.x >= shot.width || p.y >= shot.height) continue;
            const size_t at = static_cast<size_t>(p.y) * shot.width + p.x;
            if (greys[at] == 0) marked.push_back(at);
            greys[at] |= uint64_t{1} << (p.brightness - BRIGHTNESS_BASE);
        }
        int unexplained = 0;
        for (size_t at : lit)
            unexplained += (greys[at] >> ((shot.pixels[at] & 0xFF) - BRIGHTNESS_BASE) & 1) == 0;
        for (size_t at : marked) greys[at] = 0;
        if (unexplained < best.unexplained) best = FrameFit{elapsed, unexplained};
    }
    stars = nullptr;
    currentImages = nullptr;
    starCount = STAR_COUNT;
    orbitPeriodMs = ORBIT_PERIOD_MS;
    SetLensMass(LENS_MASS);
    return best;
}

// The lit pixels of a shot.
int LitPixels(const Screenshot& shot) {
    return static_cast<int>(std::count_if(shot.pixels.begin(), shot.pixels.end(), IsStarGrey));
}

// The program's own pixels in a shot of blocks `size` pixels a side, the
// last row and column of blocks cut at the edge; `mixed` counts the shot's
// pixels that differ from the rest of their block.
Screenshot Unblocked(const Screenshot& shot, int size, int& mixed) {
    Screenshot program;
    program.width = (shot.width + size - 1) / size;
    program.height = (shot.height + size - 1) / size;
    mixed = 0;
    for (int y = 0; y < program.height; ++y)
        for (int x = 0; x < program.width; ++x) {
            const uint32_t p = shot.At(size * x, size * y);
            for (int dy = 0; dy < size && size * y + dy < shot.height; ++dy)
                for (int dx = 0; dx < size && size * x + dx < shot.width; ++dx)
                    mixed += shot.At(size * x + dx, size * y + dy) != p;
            program.pixels.push_back(p);
        }
    return program;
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

// What xscreensaver-settings offers for the program: each control of the
// description moved off its default reaches the command line as xscreensaver
// writes it (an inverted slider gives low + high - position, % in `arg`
// becomes the value), and the program, started with that line in a window
// as the preview pane starts it, draws what the values say: 300 stars of the
// seed's field, each pixel a 4 x 4 block, the lenses nearly still.
TEST_F(GuestWindowTest, TheSettingsPageOfXscreensaverDrawsWhatItSets) {
    const std::string xml = ReadFile(ORVELIX_XSCREENSAVER_XML);
    // Where the user puts each control, and what the program must then get.
    struct Control {
        const char* id;
        const char* position;
        const char* value;
        const char* defaultValue;
    };
    const Control controls[] = {
        {"interval", "940", "70", "50"},  // Frame rate, inverted: 10 + 1000 - 940
        {"period", "1", "600", "10"},     // Speed, inverted: the slowest
        {"stars", "300", "300", "4028"}, {"mass", "1", "1", "32"},
        {"pixelsize", "4", "4", "1"},    {"seed", "12345", "12345", nullptr},
    };
    std::vector<std::string> argv{ORVELIX_BINARY};
    // The description's one command, then each control's argument.
    ASSERT_NE(xml.find("<command arg=\"--root\"/>"), std::string::npos);
    argv.push_back("--root");
    // Each control is one element, <number .../> or <string .../>, whose
    // attributes are name="value" pairs.
    struct Element {
        std::string kind;
        std::map<std::string, std::string> attributes;
    };
    std::vector<Element> elements;
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        const size_t nameEnd = xml.find_first_of(" \n/>", at);
        const std::string kind = xml.substr(at + 1, nameEnd - at - 1);
        if (kind != "number" && kind != "string") continue;
        const std::string body = xml.substr(nameEnd, xml.find("/>", at) - nameEnd);
        Element e{kind, {}};
        for (size_t eq = body.find("=\""); eq != std::string::npos; eq = body.find("=\"", eq + 2)) {
            const size_t nameStart = body.find_last_of(" \n", eq) + 1;
            const size_t valueEnd = body.find('"', eq + 2);
            e.attributes[body.substr(nameStart, eq - nameStart)] =
                body.substr(eq + 2, valueEnd - eq - 2);
            eq = valueEnd - 1;
        }
        elements.push_back(e);
    }
    int found = 0;
    for (const Element& e : elements) {
        std::map<std::string, std::string> a = e.attributes;
        const Control* control = nullptr;
        for (const Control& c : controls)
            if (a["id"] == c.id) control = &c;
        ASSERT_NE(control, nullptr) << "a control the test does not know: " << a["id"];
        ++found;
        SCOPED_TRACE(a["id"]);
        std::string value = control->position;
        if (e.kind == "number") {
            EXPECT_EQ(a["default"], control->defaultValue);
            if (a["convert"] == "invert")
                value = std::to_string(std::stol(a["low"]) + std::stol(a["high"]) -
                                       std::stol(control->position));
        }
        EXPECT_EQ(value, control->value);
        const std::string arg = a["arg"];
        const size_t percent = arg.find('%');
        ASSERT_NE(percent, std::string::npos);
        std::istringstream words(arg.substr(0, percent) + value + arg.substr(percent + 1));
        for (std::string word; words >> word;) argv.push_back(word);
    }
    EXPECT_EQ(found, static_cast<int>(sizeof controls / sizeof controls[0]));
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", host);
    argv.insert(argv.end(), {"--window-id", id});

    pid = Start(argv, {}, errPath);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
    const Screenshot shot = CaptureWindow(display, host);
    ASSERT_EQ(shot.width, 800);
    // Every 4 x 4 block one colour: the program's pixel.
    int mixed = 0;
    const Screenshot program = Unblocked(shot, 4, mixed);
    EXPECT_EQ(mixed, 0) << "pixels of a block differ";
    // 300 stars, a few sharing a pixel, and their lensed images near the
    // lenses: three pixels a star at the most.
    EXPECT_GE(LitPixels(program), 280);
    EXPECT_LE(LitPixels(program), 3 * 300);
    const FrameFit fit = BestFrameFor(program, 12345, FieldSettings{300, 1, 600000, 5000});
    EXPECT_EQ(fit.unexplained, 0) << "the field is not the one of seed 12345 with 300 stars";

    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 2s), 0);
    EXPECT_EQ(ReadFile(errPath), "");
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
    std::this_thread::sleep_for(1500ms);
    const Screenshot shot = CaptureWindow(display, window);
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

// The Windows build and the desktop build, started in the same second on
// screens of the same size, draw the same star field.
// Wine's dots per inch for the test's prefix, as a user sets 150% scaling;
// Wine reads it when it starts afresh. The setting goes with the object.
class WineDotsPerInch {
  public:
    explicit WineDotsPerInch(int dpi) {
        ok_ = std::system(("wine reg add 'HKCU\\Control Panel\\Desktop' /v LogPixels /t "
                           "REG_DWORD /d " +
                           std::to_string(dpi) + " /f >/dev/null 2>&1")
                              .c_str()) == 0;
        Restart();
    }
    ~WineDotsPerInch() {
        std::system(
            "wine reg delete 'HKCU\\Control Panel\\Desktop' /v LogPixels /f >/dev/null 2>&1");
        Restart();
    }
    bool ok() const { return ok_; }

  private:
    static void Restart() { std::system("wineserver -k >/dev/null 2>&1; wineserver -w"); }
    bool ok_ = false;
};

// At 144 dots per inch the full-screen window still covers exactly every
// pixel of the screen, and the field is the screen's. (Wine scales no
// program's metrics, with or without the manifest that asks Windows not to
// scale this one, so this shows the program itself at that setting.)
TEST_F(DesktopTest, WindowsProgramCoversTheScreenExactlyAt144DotsPerInch) {
    if (WindowsProgram() == nullptr) GTEST_SKIP() << "a setting of Windows";
    const WineDotsPerInch dpi(144);
    ASSERT_TRUE(dpi.ok()) << "wine reg could not set LogPixels";
    StartProgram();
    const Window window = WaitForWindow();
    ASSERT_NE(window, 0u) << ReadFile(errPath);
    std::this_thread::sleep_for(1500ms);
    ExpectWindowAt(display, window, 0, 0, ScreenWidth(), ScreenHeight());
    const Screenshot shot = Capture();
    ExpectTheField(shot);
    StopGroup(pid);
}

TEST_F(DesktopTest, WindowsBuildDrawsTheDesktopBuildsField) {
    if (WindowsProgram() == nullptr) GTEST_SKIP() << "needs ORVELIX_WINDOWS_PROGRAM";
    // Screens wide enough to leave stars far from every lens position.
    constexpr int WIDTH = 1920, HEIGHT = 1080;
    SecondScreen first(WIDTH, HEIGHT), second(WIDTH, HEIGHT);
    ASSERT_NE(first.display(), nullptr) << "no X server";
    ASSERT_NE(second.display(), nullptr) << "no second X server";
    // Wine takes a while to reach the program's start-up, where the seed is
    // read; the desktop build is started later by about that much, so that
    // both read the same second. Should they not, the next try moves the
    // desktop build's start by the seconds they were apart.
    auto delay = std::chrono::milliseconds(500);
    bool same = false;
    for (int attempt = 0; attempt < 4 && !same; ++attempt) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        std::this_thread::sleep_for(1s - (now % 1s));  // the start of a second
        const uint32_t started = static_cast<uint32_t>(std::time(nullptr));
        pid = Start(ProgramCommand(), {"DISPLAY=" + first.name()}, errPath);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(delay);
        pid_t desktop = Start({ORVELIX_BINARY}, {"DISPLAY=" + second.name()}, errPath + ".desktop");
        ASSERT_GT(desktop, 0);
        const bool up =
            WaitForWindowOn(first.display()) != 0 && WaitForWindowOn(second.display()) != 0;
        std::this_thread::sleep_for(1s);
        const std::vector<uint32_t> windows = StarsAwayFromLenses(CaptureOf(first.display()));
        const std::vector<uint32_t> sdl = StarsAwayFromLenses(CaptureOf(second.display()));
        StopGroup(pid);
        StopGroup(desktop);
        ASSERT_TRUE(up) << "a program's window did not appear";
        const uint32_t windowsSeed = SeedOf(windows, WIDTH, HEIGHT, started - 1, started + 15);
        const uint32_t sdlSeed = SeedOf(sdl, WIDTH, HEIGHT, started - 1, started + 15);
        if (windowsSeed != sdlSeed) {
            delay += std::chrono::seconds(static_cast<int64_t>(windowsSeed) - sdlSeed);
            if (delay < 0ms) delay = 0ms;
            continue;
        }
        EXPECT_GT(std::count_if(sdl.begin(), sdl.end(), [](uint32_t p) { return p != 0; }), 1000);
        same = true;
        int differing = 0;
        std::string where;
        for (size_t i = 0; i < sdl.size(); ++i) {
            if (windows[i] == sdl[i]) continue;
            if (++differing <= 5)
                where += " (" + std::to_string(i % WIDTH) + ", " + std::to_string(i / WIDTH) +
                         ") " + std::to_string(windows[i] & 0xFF) + "/" +
                         std::to_string(sdl[i] & 0xFF);
        }
        EXPECT_EQ(differing, 0) << "seed " << sdlSeed << ": the builds differ at" << where;
    }
    EXPECT_TRUE(same) << "the two builds never started in the same second";
}

// ---- orvelix.scr under Wine ----

const char* WindowsSaver() {
    const char* scr = std::getenv("ORVELIX_WINDOWS_SAVER");
    return scr != nullptr && *scr != '\0' ? scr : nullptr;
}

// The star pixels away from the lenses that the field of `seed` puts on a
// screen of `width` x `height`, as StarsAwayFromLenses reads them.
std::vector<uint32_t> ModelStarsAwayFromLenses(uint32_t seed, int width, int height) {
    SeedRandom(seed);
    screenWidth = width;
    screenHeight = height;
    const std::vector<Star> field(STAR_COUNT);
    Screenshot model;
    model.width = width;
    model.height = height;
    model.pixels.assign(static_cast<size_t>(width) * height, 0);
    // Drawn in index order: where two stars share a pixel the later one shows.
    for (const Star& star : field)
        model.pixels[static_cast<size_t>(star.y) * width + star.x] = GreyOf(star.brightness);
    return StarsAwayFromLenses(model);
}

class WindowsSaverTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (WindowsSaver() == nullptr) GTEST_SKIP() << "needs ORVELIX_WINDOWS_SAVER";
        Type("mousemove 500 400");
    }
    // Starts PROGRAM /s under Wine and waits for its window.
    void StartSaver(const char* program) {
        started = static_cast<uint32_t>(std::time(nullptr));
        pid = Start({ORVELIX_WINE_RUN, program, "/s"}, {}, errPath);
        ASSERT_GT(pid, 0);
        ASSERT_NE(WaitForWindow(), 0u) << "no window appeared";
        std::this_thread::sleep_for(1500ms);
    }
    uint32_t started = 0;
};

TEST_F(WindowsSaverTest, CoversTheScreenWithTheFieldOfItsSecondAndEndsOnAMoveOrAKey) {
    StartSaver(WindowsSaver());
    const Screenshot shot = Capture();
    const std::vector<uint32_t> seen = StarsAwayFromLenses(shot);
    const uint32_t seed = SeedOf(seen, shot.width, shot.height, started - 1, started + 15);
    const std::vector<uint32_t> model = ModelStarsAwayFromLenses(seed, shot.width, shot.height);
    // On 1024 x 768 the 18 rows at the top and at the bottom lie beyond the
    // lenses' reach: 182 stars on average, 150 or fewer in about one second
    // of 150, and never fewer than 130 in 20000 seconds.
    EXPECT_GT(std::count_if(model.begin(), model.end(), [](uint32_t p) { return p != 0; }), 100);
    EXPECT_TRUE(seen == model) << "the star field is not the one of second " << seed;
    EXPECT_GE(BestLensDots(shot), 4) << "no two lens dots where the orbit puts them";

    Type("mousemove_relative 2 1");  // a jitter
    EXPECT_EQ(ExitCodeWithin(pid, 1s), -1) << "a jitter of the mouse ended it";
    Type("mousemove_relative 40 0");
    EXPECT_EQ(ExitCodeWithin(pid, 10s), 0) << "a mouse move did not end it";
    StopGroup(pid);

    StartSaver(WindowsSaver());
    Type("key a");
    EXPECT_EQ(ExitCodeWithin(pid, 10s), 0) << "a key did not end it";
}

Screenshot Crop(const Screenshot& shot, int x, int y, int width, int height) {
    Screenshot part;
    part.width = width;
    part.height = height;
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column)
            part.pixels.push_back(shot.At(column, row));
    return part;
}

// Two monitors of different sizes side by side (a nested Xephyr with
// Xinerama and without RandR, whose one output would hide the second head
// from Wine; Wine takes the first as the primary): the animation fills the
// primary one with the lenses in its middle, and the other is black. Wine's
// monitors are read by its first process, so the test starts Wine afresh.
TEST_F(WindowsSaverTest, OnTwoMonitorsTheAnimationFillsThePrimaryAndTheOtherIsBlack) {
    const int primaryWidth = 1280, primaryHeight = 720, otherWidth = 1024, otherHeight = 768;
    SecondScreen heads({"/usr/bin/Xephyr", "+xinerama", "-extension", "RANDR", "-screen",
                        std::to_string(primaryWidth) + "x" + std::to_string(primaryHeight) + "+0+0",
                        "-screen",
                        std::to_string(otherWidth) + "x" + std::to_string(otherHeight) + "+" +
                            std::to_string(primaryWidth) + "+0"});
    ASSERT_NE(heads.display(), nullptr) << "Xephyr did not start";
    ASSERT_EQ(std::system("wineserver -k >/dev/null 2>&1; wineserver -w"), 0);
    pid = Start({ORVELIX_WINE_RUN, WindowsSaver(), "/s"}, {"DISPLAY=" + heads.name()}, errPath);
    ASSERT_GT(pid, 0);
    ASSERT_NE(WaitForWindowOn(heads.display()), 0u) << "no window appeared";
    std::this_thread::sleep_for(2000ms);
    const Screenshot shot = CaptureOf(heads.display());
    ASSERT_EQ(shot.width, primaryWidth + otherWidth);
    const Screenshot primary = Crop(shot, 0, 0, primaryWidth, primaryHeight);
    ExpectTheField(primary);
    const Screenshot other = Crop(shot, primaryWidth, 0, otherWidth, otherHeight);
    const int lit = static_cast<int>(
        std::count_if(other.pixels.begin(), other.pixels.end(), [](uint32_t p) { return p != 0; }));
    EXPECT_EQ(lit, 0) << "the other monitor is not black";
    StopGroup(pid);
}

// The plain program ignores its command line: /s is no screensaver to it.
// What a command prints on its standard output.
std::string OutputOf(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// The values under HKEY_CURRENT_USER\Software\Orvelix, as `wine reg query`
// shows them: name to number.
std::map<std::string, unsigned long> SavedSettings() {
    std::map<std::string, unsigned long> values;
    std::istringstream lines(OutputOf("wine reg query 'HKCU\\Software\\Orvelix' 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name, type, value;
        if (words >> name >> type >> value && type == "REG_DWORD")
            values[name] = std::stoul(value, nullptr, 16);
    }
    return values;
}

// Waits for a top-level window titled `title`; answers whether it came.
bool WindowTitledAppears(const std::string& title) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
        if (!OutputOf("xdotool search --name '^" + title + "$' 2>/dev/null").empty()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// The settings dialog, used through the keyboard alone: Tab from field to
// field, Enter for OK, Esc for Cancel, Alt+D for Defaults. OK keeps the
// values for this user, the screensaver then draws what they say, Cancel
// keeps nothing, a bad value keeps the dialog open, and Defaults restores
// the defaults (and no seed).
TEST_F(WindowsSaverTest, TheSettingsDialogKeepsWhatTheKeyboardSetsAndTheSaverDrawsIt) {
    // No settings before, and none left for the tests after, however it ends.
    struct ForgetSettings {
        ForgetSettings() { Forget(); }
        ~ForgetSettings() { Forget(); }
        static void Forget() {
            std::system("wine reg delete 'HKCU\\Software\\Orvelix' /f >/dev/null 2>&1");
        }
    } forget;
    auto openSettings = [&] {
        pid = Start({ORVELIX_WINE_RUN, WindowsSaver(), "/c"}, {}, errPath);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WindowTitledAppears("Orvelix Settings")) << "no settings dialog";
        std::this_thread::sleep_for(500ms);
    };

    openSettings();
    // Each field's text is selected when the focus reaches it: typing replaces it.
    Type("type 300");
    Type("key Tab");
    Type("type 2.5");
    Type("key Tab");
    Type("type 5");
    Type("key Tab");
    Type("type 100");
    Type("key Tab");
    Type("type 12345");
    Type("key Return");
    EXPECT_EQ(ExitCodeWithin(pid, 10s), 0);
    const std::map<std::string, unsigned long> chosen{{"Stars", 300},
                                                      {"PeriodMs", 2500},
                                                      {"MassThousandths", 5000},
                                                      {"IntervalMs", 100},
                                                      {"Seed", 12345}};
    EXPECT_EQ(SavedSettings(), chosen);
    StopGroup(pid);

    // The screensaver draws the seed's first 300 stars, the lenses of mass 5
    // on an orbit of 2.5 s.
    StartSaver(WindowsSaver());
    const Screenshot shot = Capture();
    // 300 stars, not the default 4028: a star's lensed images near a lens
    // may light pixels of their own, three a star at the most.
    EXPECT_GE(LitPixels(shot), 280);
    EXPECT_LE(LitPixels(shot), 3 * 300);
    EXPECT_EQ(BestFrameFor(shot, 12345, FieldSettings{300, 5, 2500, 2500}).unexplained, 0)
        << "the screen is not the field the settings give";
    Type("key a");
    EXPECT_EQ(ExitCodeWithin(pid, 10s), 0);
    StopGroup(pid);

    // Cancel keeps nothing; a bad value is named and the dialog stays.
    openSettings();
    Type("type 0");
    Type("key Return");
    ASSERT_TRUE(WindowTitledAppears("Orvelix")) << "no message about the bad value";
    Type("key Return");  // closes the message
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(ExitCodeWithin(pid, 0ms), -1) << "a bad value closed the dialog";
    Type("key Escape");
    EXPECT_EQ(ExitCodeWithin(pid, 10s), 0);
    EXPECT_EQ(SavedSettings(), chosen);
    StopGroup(pid);

    openSettings();
    Type("key alt+d");
    Type("key Return");
    EXPECT_EQ(ExitCodeWithin(pid, 10s), 0);
    const std::map<std::string, unsigned long> defaults{
        {"Stars", 4028}, {"PeriodMs", 10000}, {"MassThousandths", 32000}, {"IntervalMs", 50}};
    EXPECT_EQ(SavedSettings(), defaults);
}

TEST_F(WindowsSaverTest, ThePlainProgramKeepsRunningThroughTheSameMove) {
    StartSaver(WindowsProgram());
    Type("mousemove_relative 40 0");
    EXPECT_EQ(ExitCodeWithin(pid, 2s), -1) << "orvelix.exe ended on a mouse move";
}

}  // namespace

// ---- on a Wayland compositor ----

// Weston, nested in the test's X server with its pixman renderer: what it
// shows is in an X window over the whole screen.
class WaylandTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (WindowsProgram() != nullptr) GTEST_SKIP() << "Wine draws through X11";
        runtime = folder + "/runtime";
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        weston = Start({"/usr/bin/weston", "--backend=x11-backend.so", "--use-pixman",
                        "--width=1024", "--height=768", "--socket=orvelix-test", "--idle-time=0"},
                       {"XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY"}, folder + "/weston.log");
        ASSERT_GT(weston, 0);
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (access((runtime + "/orvelix-test").c_str(), F_OK) != 0 &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(100ms);
        std::this_thread::sleep_for(1s);  // the shell's first frame
        shellStars = LitPixels(Capture());
        // Keys go to the window under the pointer, Weston's, whichever
        // window an earlier test left the X keyboard's focus with.
        XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
    }
    void TearDown() override {
        StopGroup(pid);
        StopGroup(weston);
        DesktopTest::TearDown();
    }
    // The program on the compositor, with no X server to fall back on, on
    // the window system it chooses unless `environment` names one.
    void StartOnWeston(std::vector<std::string> argv, std::vector<std::string> environment = {}) {
        environment.insert(environment.begin(), "ORVELIX_WINDOW_SYSTEM");
        environment.insert(environment.end(), {"XDG_RUNTIME_DIR=" + runtime,
                                               "WAYLAND_DISPLAY=orvelix-test", "DISPLAY"});
        pid = Start(argv, environment, errPath);
        ASSERT_GT(pid, 0);
    }
    std::string runtime;
    pid_t weston = -1;
    int shellStars = 0;
};

// Our own Wayland window system, chosen wherever WAYLAND_DISPLAY is set:
// the whole output, the start-up second's field and the lens dots.
TEST_F(WaylandTest, OurWaylandWindowSystemShowsTheStarFieldFullScreen) {
    StartOnWeston({ORVELIX_BINARY, "--seed", "2718"});
    std::this_thread::sleep_for(2s);
    ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
    const Screenshot shot = Capture();
    ASSERT_EQ(shot.width, 1024);
    EXPECT_GE(LitPixels(shot), 3500);
    EXPECT_EQ(BestFrameFor(shot, 2718).unexplained, 0) << "pixels no frame of the field explains";
    EXPECT_GE(BestLensDots(shot), 4) << "no two lens dots where the orbit puts them";
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0) << ReadFile(errPath);
    EXPECT_EQ(ReadFile(errPath), "");
}

// The layers need the layer shell, which Weston does not have: one line,
// and exit 1.
TEST_F(WaylandTest, TheLayersWithoutALayerShellEndWithOneLine) {
    StartOnWeston({ORVELIX_BINARY, "--layer", "background"});
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 1);
    EXPECT_EQ(ReadFile(errPath),
              "orvelix: this Wayland compositor has no layer shell (zwlr_layer_shell_v1), which "
              "--layer draws on\n");
}

// With 100000 stars a frame changes more areas than a buffer keeps a list
// of; what the compositor shows is still exactly a frame of the field.
TEST_F(WaylandTest, AFrameOfManyAreasReachesTheScreenWhole) {
    StartOnWeston({ORVELIX_BINARY, "--stars", "100000", "--seed", "777"});
    std::this_thread::sleep_for(2500ms);
    ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
    const Screenshot shot = Capture();
    EXPECT_GE(LitPixels(shot), 50000);
    EXPECT_EQ(BestFrameFor(shot, 777, FieldSettings{100000, 32, 10000, 5000}).unexplained, 0)
        << "pixels no frame of the field explains";
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0) << ReadFile(errPath);
}

// x and Esc end it through the compositor's keyboard; X, and x with Alt
// held, do not. A window of its own size is a window, and SIGTERM ends it.
TEST_F(WaylandTest, KeysEndItAsOnX11AndAWindowHasItsSize) {
    StartOnWeston({ORVELIX_BINARY});
    std::this_thread::sleep_for(2s);
    ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
    // The keyboard's focus, in Weston's window, before any key.
    Type("mousemove 500 400 click 1");
    std::this_thread::sleep_for(500ms);
    Type("key X alt+x");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(ExitCodeWithin(pid, 0ms), -1) << "X or Alt+x ended it";
    Type("key x");
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0) << ReadFile(errPath);

    StartOnWeston({ORVELIX_BINARY});
    std::this_thread::sleep_for(2s);
    Type("mousemove 500 400 click 1");
    std::this_thread::sleep_for(500ms);
    Type("key Escape");
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0) << ReadFile(errPath);

    StartOnWeston({ORVELIX_BINARY, "--window=400x300", "--stars", "200"});
    std::this_thread::sleep_for(2s);
    ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
    // The window is where the shot is mostly black: rows and columns with
    // more than 200 black pixels (the shell's wallpaper has none, the
    // pointer's outline a few).
    const Screenshot shot = Capture();
    int left = shot.width, top = shot.height, right = 0, bottom = 0;
    for (int y = 0; y < shot.height; ++y) {
        int black = 0;
        for (int x = 0; x < shot.width; ++x) black += shot.At(x, y) == 0;
        if (black > 200) {
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    for (int x = 0; x < shot.width; ++x) {
        int black = 0;
        for (int y = 0; y < shot.height; ++y) black += shot.At(x, y) == 0;
        if (black > 200) {
            left = std::min(left, x);
            right = std::max(right, x + 1);
        }
    }
    EXPECT_EQ(right - left, 400);
    EXPECT_EQ(bottom - top, 300);
    const int lit = LitPixels(Crop(shot, left, top, right - left, bottom - top));
    EXPECT_GE(lit, 150) << "no window of stars";
    EXPECT_LE(lit, 3 * 200);
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0) << ReadFile(errPath);
    EXPECT_EQ(ReadFile(errPath), "");
}

// The compositor goes away: one line, and exit 1.
TEST_F(WaylandTest, TheCompositorGoingAwayEndsItWithOneLine) {
    StartOnWeston({ORVELIX_BINARY});
    std::this_thread::sleep_for(2s);
    ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
    StopGroup(weston);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 1);
    EXPECT_EQ(ReadFile(errPath), "orvelix: the connection to the Wayland compositor was lost\n");
}

// SDL's wayland driver, asked for by name, still reaches the compositor.
TEST_F(WaylandTest, OnSdlsWaylandDriverTheStarsReachTheCompositorsScreen) {
    std::vector<std::string> environment{"SDL_VIDEODRIVER=wayland", "ORVELIX_WINDOW_SYSTEM=sdl"};
#if defined(ORVELIX_SANITIZE)
    // The GL drivers and decoration plugins that this path loads keep memory
    // until exit and are unloaded before the leak check can name them.
    environment.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
#endif
    StartOnWeston({ORVELIX_BINARY}, environment);
    std::this_thread::sleep_for(3s);
    const int stars = LitPixels(Capture());
    EXPECT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
    EXPECT_GE(stars - shellStars, 3000) << "the compositor shows no star field";
    EXPECT_LE(stars, 4400 + shellStars);
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0) << ReadFile(errPath);
}

// The program on sway, run headless with its pixman renderer as `nobody`
// (sway refuses root) in a private runtime folder, with two outputs of
// different sizes; screenshots through grim.
class SwayTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (WindowsProgram() != nullptr) GTEST_SKIP() << "Wine draws through X11";
        if (geteuid() != 0) GTEST_SKIP() << "needs root to run sway as another user";
        runtime = folder + "/sway-runtime";
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        const std::string config = folder + "/sway-config";
        {
            std::ofstream out(config);
            out << "output HEADLESS-1 mode 1024x768\ndefault_border none\n";
        }
        ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        ASSERT_EQ(chmod(config.c_str(), 0644), 0);
        sway = Start(
            {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
             "/usr/bin/env", "-i", "HOME=" + runtime, "PATH=/usr/bin:/bin",
             "XDG_RUNTIME_DIR=" + runtime, "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
             "WLR_RENDERER=pixman", "/usr/bin/sway", "-c", config},
            {}, folder + "/sway.log");
        ASSERT_GT(sway, 0);
        // The compositor's socket, and the one its commands go to.
        const auto end = std::chrono::steady_clock::now() + 10s;
        while ((socket.empty() || ipc.empty()) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(100ms);
            for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
                const std::string name = entry.path().filename();
                if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos)
                    socket = name;
                if (name.rfind("sway-ipc.", 0) == 0) ipc = entry.path();
            }
        }
        ASSERT_FALSE(socket.empty()) << ReadFile(folder + "/sway.log");
        ASSERT_FALSE(ipc.empty()) << ReadFile(folder + "/sway.log");
        ASSERT_EQ(Sway("create_output"), 0);
        ASSERT_EQ(Sway("output HEADLESS-2 mode 640x480"), 0);
        std::this_thread::sleep_for(500ms);
    }
    void TearDown() override {
        StopGroup(pid);
        StopGroup(keyboard);
        StopGroup(sway);
        DesktopTest::TearDown();
    }
    std::vector<std::string> Environment() const {
        return {"DISPLAY", "ORVELIX_WINDOW_SYSTEM", "XDG_RUNTIME_DIR=" + runtime,
                "WAYLAND_DISPLAY=" + socket, "SWAYSOCK=" + ipc};
    }
    // Runs a shell command with the compositor's environment; its exit code.
    int WithSway(const std::string& command) const {
        std::string line = "env";
        for (const std::string& e : Environment())
            line += e.find('=') == std::string::npos ? " -u " + e : " '" + e + "'";
        const int status = std::system((line + " " + command + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int Sway(const std::string& command) const { return WithSway("swaymsg " + command); }
    void StartOnSway(const std::vector<std::string>& argv) {
        pid = Start(argv, Environment(), errPath);
        ASSERT_GT(pid, 0);
    }
    // What the output shows, through grim.
    Screenshot CaptureOutput(const std::string& output) const {
        Screenshot shot;
        const std::string file = folder + "/" + output + ".ppm";
        if (WithSway("grim -t ppm -o " + output + " " + file) != 0) return shot;
        std::ifstream in(file, std::ios::binary);
        std::string magic;
        int most = 0;
        in >> magic >> shot.width >> shot.height >> most;
        in.get();
        if (magic != "P6" || most != 255) return Screenshot{};
        std::vector<unsigned char> rgb(static_cast<size_t>(shot.width) * shot.height * 3);
        in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            shot.pixels.push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
        return shot;
    }
    // The processes the program started, one for each output in the layers.
    std::vector<pid_t> Children() const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
        std::vector<pid_t> children;
        for (pid_t child; in >> child;) children.push_back(child);
        return children;
    }
    // The output shows a frame of the field of `seed` at its own size, and
    // nothing a frame does not explain.
    void ExpectFieldOn(const std::string& output, int width, int height, uint32_t seed) const {
        SCOPED_TRACE(output);
        const Screenshot shot = CaptureOutput(output);
        ASSERT_EQ(shot.width, width);
        ASSERT_EQ(shot.height, height);
        EXPECT_GE(LitPixels(shot), 3000);
        EXPECT_EQ(BestFrameFor(shot, seed).unexplained, 0) << "pixels no frame explains";
        EXPECT_GE(BestLensDots(shot), 4) << "no two lens dots where the orbit puts them";
    }
    // The layer's animations, one on each output at its size; the
    // processes that draw them.
    std::vector<pid_t> StartOnBothOutputs(const std::string& layer, uint32_t seed) {
        StartOnSway({ORVELIX_BINARY, "--layer", layer, "--seed", std::to_string(seed)});
        std::this_thread::sleep_for(2500ms);
        EXPECT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
        const std::vector<pid_t> children = Children();
        EXPECT_EQ(children.size(), 2u);
        ExpectFieldOn("HEADLESS-1", 1024, 768, seed);
        ExpectFieldOn("HEADLESS-2", 640, 480, seed);
        return children;
    }
    std::string runtime, socket, ipc;
    pid_t sway = -1;
    pid_t keyboard = -1;
};

// Full screen on our window system; the output's new mode starts it again
// at the new size, and the compositor's close ends it with 0.
TEST_F(SwayTest, FullScreenItTakesItsOutputsNewSize) {
    StartOnSway({ORVELIX_BINARY, "--seed", "31337"});
    std::this_thread::sleep_for(2s);
    ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
    ExpectFieldOn("HEADLESS-1", 1024, 768, 31337);
    ASSERT_EQ(Sway("output HEADLESS-1 mode 1280x720"), 0);
    std::this_thread::sleep_for(2s);
    ExpectFieldOn("HEADLESS-1", 1280, 720, 31337);
    // The compositor's close, as a window manager's close key sends it.
    ASSERT_EQ(Sway("kill"), 0);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0) << ReadFile(errPath);
    EXPECT_EQ(ReadFile(errPath), "");
}

// The background layer: an animation on each output, each of its size;
// SIGTERM ends them all with 0.
TEST_F(SwayTest, TheBackgroundIsOnEveryOutputAtItsSize) {
    const std::vector<pid_t> children = StartOnBothOutputs("background", 4242);
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0) << ReadFile(errPath);
    for (const pid_t child : children) EXPECT_NE(kill(child, 0), 0) << "a child outlived it";
    EXPECT_EQ(ReadFile(errPath), "");
}

// The overlay covers every output until a key, one without a character
// too, and then every output's animation ends.
TEST_F(SwayTest, TheOverlayCoversEveryOutputUntilAKey) {
    // A keyboard on the seat before the overlay starts, as a desktop has:
    // a key from a keyboard that only just appeared may come before the
    // overlay has its focus.
    keyboard = Start({"/usr/bin/wtype", "-s", "30000", "-k", "Escape"}, Environment(),
                     folder + "/wtype.log");
    ASSERT_GT(keyboard, 0);
    std::this_thread::sleep_for(500ms);
    const std::vector<pid_t> children = StartOnBothOutputs("overlay", 99);
    ASSERT_EQ(WithSway("wtype -k Shift_L"), 0);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0) << ReadFile(errPath);
    for (const pid_t child : children) EXPECT_NE(kill(child, 0), 0) << "a child outlived it";
    EXPECT_EQ(ReadFile(errPath), "");
}
