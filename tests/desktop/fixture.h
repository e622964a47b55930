// What the desktop tests share: the program started and stopped by its
// process id, the screen captured and read as a person reads it (the star
// field, the lens dots, whole frames of a seed's field), and DesktopTest,
// the fixture every class of them builds on, with an X server at DISPLAY.
// Each class of tests is a program of its own, run on a server of its own.
#pragma once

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
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "display/application.h"
#include "display/renderer.h"
#include "hosts/common/frame_rate_label.h"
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

using namespace std::chrono_literals;

struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
    uint32_t At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return pixels[static_cast<size_t>(y) * width + x];
    }
};

bool IsStarGrey(uint32_t p);

// Starts a program with `environment` changed as given ("NAME=value" sets,
// "NAME" alone removes), stderr to `errPath`.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& errPath);

// Waits for the process to end and forgets it; -1 if it is still running
// after `limit`.
int ExitCodeWithin(pid_t& pid, std::chrono::milliseconds limit);

// The program under test: the desktop build, or the Windows build under Wine
// when ORVELIX_WINDOWS_PROGRAM names it.
const char* WindowsProgram();

void StopGroup(pid_t& pid);

// Whether the program under test draws through our X11 window system.
bool OnOurX11WindowSystem();

std::vector<std::string> ProgramCommand();

std::string ReadFile(const std::string& path);

// What `window` shows, all of it.
Screenshot CaptureWindow(Display* display, Window window);

// The first of the shots `take` makes, 50 ms apart, that `shown` accepts;
// the last one once `limit` has passed.
Screenshot ShotWhen(const std::function<Screenshot()>& take,
                    const std::function<bool(const Screenshot&)>& shown,
                    std::chrono::milliseconds limit);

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

    // The program's window under a window manager, inside its frame, once
    // it is there; 0 after 5 s.
    Window WaitForFramedWindow();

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

    // The screen as soon as `shown` says it shows what the test waits for,
    // or as it is after `limit`: the test then checks it as it would have
    // after a fixed wait, which a loaded machine may outlast.
    Screenshot CaptureWhen(const std::function<bool(const Screenshot&)>& shown,
                           std::chrono::milliseconds limit = 10s) {
        return ShotWhen([&] { return Capture(); }, shown, limit);
    }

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

uint32_t MostCommonColour(const Screenshot& shot);

// Star greys more than 300 pixels from anywhere the lenses go, where every
// star is drawn on its own pixel at every moment: 0 elsewhere, whatever the
// desktop colour.
std::vector<uint32_t> StarsAwayFromLenses(const Screenshot& shot);

// Lit pixels within two pixels of (x, y).
int LitAround(const Screenshot& shot, int x, int y);

// The most lit pixels around both lens dots at once, over the whole orbit
// on a screen of the shot's size.
int BestLensDots(const Screenshot& shot);

// The whole field of a screen of the shot's size: about one star pixel for
// each star, and the two lens dots where the orbit puts them.
void ExpectTheField(const Screenshot& shot, int stars = STAR_COUNT);

// The stars of a monitor's full field, 4028, for a window of this size on
// a monitor of that size, rounded: as many for its area as the monitor has
// (a preview's field).
int StarsForArea(int width, int height, int monitorWidth = 1024, int monitorHeight = 768);

// The most lit pixels a frame of a field of `stars` shows: about one a
// star, with the lensed images.
int MostLitFor(int stars);

// The window lies at (x, y) on its root, `width` x `height`.
void ExpectWindowAt(Display* display, Window window, int x, int y, int width, int height);

// Star pixels in the rectangle [x0, x1) x [y0, y1).
int StarsIn(const Screenshot& shot, int x0, int y0, int x1, int y1);

// Whether the shot shows a whole field of the default stars over all of it:
// about one lit pixel a star in all (not what lay under a window before it
// was painted), and its share of them in each quarter.
bool FieldOverAllOf(const Screenshot& shot);

// How soon a window given a new size shows the field of that size: a
// second, or longer where the sanitizers slow every frame.
#if defined(ORVELIX_SANITIZE)
constexpr std::chrono::milliseconds RESIZE_SHOWN_WITHIN{5000};
#else
constexpr std::chrono::milliseconds RESIZE_SHOWN_WITHIN{1000};
#endif

// How many times the process's first thread has gone to sleep.
long SleepsOf(pid_t pid);

int ViewableTopLevelWindows(Display* display);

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

// The program's top-level window, wherever a window manager has put it.
Window FindProgramWindow(Display* display, Window under);

// A full screen that changes size (as RandR resizes it): the program starts
// again on the new size, its window covering the new screen with the field
// and the orbit of that size.
// How many shared-memory segments that `creator` made still exist.
int SharedSegmentsMadeBy(pid_t creator);

// The calendar second in [from, to] whose star field best explains the
// star pixels away from the lenses.
uint32_t SeedOf(const std::vector<uint32_t>& stars, int width, int height, uint32_t from,
                uint32_t to);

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
                      const FieldSettings& settings = FieldSettings{});

// The lit pixels of a shot.
int LitPixels(const Screenshot& shot);

// A program shown again after a while unseen, started (with --seed 777
// --period 60) at `started`: `shown`, taken just now, is the frame of its
// clock's moment, give or take the first tick's wait and a frame or two,
// and `pid` goes on at twenty frames a second.
void ExpectTheFrameOfNowAndFramesAgain(const Screenshot& shown,
                                       std::chrono::steady_clock::time_point started, pid_t pid);

// The pixels of a shot that are neither `background` nor a star's grey:
// traces the dots left on a chosen background.
int PixelsNeitherStarsNor(const Screenshot& shot, uint32_t background);

// The program's own pixels in a shot of blocks `size` pixels a side, the
// last row and column of blocks cut at the edge; `mixed` counts the shot's
// pixels that differ from the rest of their block.
Screenshot Unblocked(const Screenshot& shot, int size, int& mixed);

// `shot` shows a frame of the field of `seed`, each of the program's pixels
// one colour over its whole block of `size` pixels a side, with at least
// `lit` of its pixels lit.
void ExpectFieldInBlocks(const Screenshot& shot, int size, uint32_t seed, int lit);

const char* WindowsSaver();

// The star pixels away from the lenses that the field of `seed` puts on a
// screen of `width` x `height`, as StarsAwayFromLenses reads them.
std::vector<uint32_t> ModelStarsAwayFromLenses(uint32_t seed, int width, int height);

Screenshot Crop(const Screenshot& shot, int x, int y, int width, int height);

// The plain program ignores its command line: /s is no screensaver to it.
// What a command prints on its standard output.
std::string OutputOf(const std::string& command);

// The values under HKEY_CURRENT_USER\Software\Orvelix, as `wine reg query`
// shows them: name to number.
std::map<std::string, unsigned long> SavedSettings();

// Waits for a top-level window titled `title`; answers whether it came.
bool WindowTitledAppears(const std::string& title);
