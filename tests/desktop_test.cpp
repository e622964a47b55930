// The desktop program on a real X server, checked as a person would: what
// the screen shows and what the keys do. DISPLAY names the server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "sim/frame_clock.h"
#include "sim/star_field.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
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
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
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

class DesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X server at DISPLAY";
        errPath = ::testing::TempDir() + "orvelix-desktop-stderr.txt";
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            ExitCodeWithin(pid, 5s);
        }
        if (display != nullptr) XCloseDisplay(display);
    }

    int ScreenWidth() { return DisplayWidth(display, DefaultScreen(display)); }
    int ScreenHeight() { return DisplayHeight(display, DefaultScreen(display)); }

    void StartProgram() {
        pid = Start({ORVELIX_BINARY}, {}, errPath);
        ASSERT_GT(pid, 0);
    }

    // The program's mapped top-level window, once it is up.
    Window WaitForWindow() {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            Window root, parent, *children = nullptr;
            unsigned count = 0;
            Window found = 0;
            XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
            for (unsigned i = 0; i < count && found == 0; ++i) {
                XClassHint hint;
                XWindowAttributes attributes;
                if (XGetClassHint(display, children[i], &hint)) {
                    const bool ours =
                        std::string(hint.res_class ? hint.res_class : "") == "orvelix" ||
                        std::string(hint.res_name ? hint.res_name : "") == "orvelix";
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

    Screenshot Capture() {
        Screenshot shot;
        shot.width = ScreenWidth();
        shot.height = ScreenHeight();
        XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, shot.width,
                                  shot.height, AllPlanes, ZPixmap);
        if (image == nullptr) return shot;
        shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                shot.pixels[static_cast<size_t>(y) * shot.width + x] =
                    static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
        XDestroyImage(image);
        return shot;
    }

    void Type(const std::string& xdotoolArguments) {
        const std::string command = "xdotool " + xdotoolArguments;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    Display* display = nullptr;
    pid_t pid = -1;
    std::string errPath;
};

// Lit pixels within two pixels of (x, y).
int LitAround(const Screenshot& shot, int x, int y) {
    int lit = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) lit += IsStarGrey(shot.At(x + dx, y + dy));
    return lit;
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
    int grey = 0, other = 0;
    for (uint32_t p : shot.pixels) {
        grey += IsStarGrey(p);
        other += p != 0 && !IsStarGrey(p);
    }
    EXPECT_GE(grey, 3500);
    EXPECT_LE(grey, 4100);
    EXPECT_EQ(other, 0) << "pixels that are neither black nor a star's grey";

    // Somewhere on the orbit both lens dots must be lit, each a clump of
    // secondary images.
    screenWidth = shot.width;
    screenHeight = shot.height;
    int best = 0;
    for (uint32_t elapsed = 0; elapsed < ORBIT_PERIOD_MS; ++elapsed) {
        PlaceLenses(elapsed);
        best = std::max(
            best, std::min(LitAround(shot, lensA.x, lensA.y), LitAround(shot, lensB.x, lensB.y)));
    }
    EXPECT_GE(best, 4) << "no two lens dots where the orbit puts them";
}

TEST_F(DesktopTest, CapitalXIsIgnoredAndLowerCaseXCloses) {
    StartProgram();
    ASSERT_NE(WaitForWindow(), 0u);
    Type("type X");
    EXPECT_EQ(ExitCodeWithin(pid, 1s), -1) << "X closed the program";
    Type("type x");
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0);
}

TEST_F(DesktopTest, EscapeCloses) {
    StartProgram();
    ASSERT_NE(WaitForWindow(), 0u);
    std::this_thread::sleep_for(200ms);
    Type("key Escape");
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0);
}

TEST_F(DesktopTest, WithoutADisplayExitsOneWithOneLineReason) {
    pid = Start({ORVELIX_BINARY}, {"DISPLAY", "WAYLAND_DISPLAY"}, errPath);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ExitCodeWithin(pid, 10s), 1);
    const std::string err = ReadFile(errPath);
    EXPECT_EQ(err.rfind("orvelix: no display could be opened", 0), 0u) << err;
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

}  // namespace
