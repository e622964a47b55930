// The desktop program on a Wayland compositor: Weston nested in the test's
// X server with its pixman renderer.
#include "tests/desktop/fixture.h"

namespace {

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

// A chosen background keeps no trace of the dots: after 200 frames the
// output shows its colour and the stars only.
TEST_F(WaylandTest, AChosenBackgroundKeepsNoTraceOfTheDots) {
    StartOnWeston({ORVELIX_BINARY, "--background", "204080", "--seed", "777", "--interval", "20"});
    std::this_thread::sleep_for(4500ms);
    ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
    const Screenshot shot = Capture();
    EXPECT_EQ(MostCommonColour(shot), 0x204080u);
    EXPECT_EQ(PixelsNeitherStarsNor(shot, 0x204080), 0);
    EXPECT_EQ(BestFrameFor(shot, 777).unexplained, 0) << "pixels no frame of the field explains";
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0) << ReadFile(errPath);
}

// Each pixel size shows the field in whole blocks, those of 3 and 7 cut at
// the output's edge.
TEST_F(WaylandTest, EveryPixelSizeShowsTheFieldInWholeBlocks) {
    for (const int size : {2, 3, 4, 7}) {
        SCOPED_TRACE("pixel size " + std::to_string(size));
        StartOnWeston({ORVELIX_BINARY, "--pixel-size", std::to_string(size), "--seed", "777"});
        std::this_thread::sleep_for(2s);
        ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
        const Screenshot shot = Capture();
        ASSERT_EQ(shot.width, 1024);
        ExpectFieldInBlocks(shot, size, 777, 1000);
        kill(pid, SIGTERM);
        EXPECT_EQ(ExitCodeWithin(pid, 5s), 0) << ReadFile(errPath);
        EXPECT_EQ(ReadFile(errPath), "");
        pid = -1;
    }
}

#ifdef ORVELIX_LEAN_WAYLAND
// The benchmarks' lean reference, which the program's Wayland cost is held
// to, shows whole frames of the field as the program does: a buffer that
// took only the tiles it missed from the other holds no dot of an earlier
// frame, shot after shot.
TEST_F(WaylandTest, TheLeanReferenceShowsWholeFramesOfTheField) {
    StartOnWeston({ORVELIX_LEAN_WAYLAND, "2718"});
    std::this_thread::sleep_for(2s);
    for (int shot = 0; shot < 3; ++shot) {
        SCOPED_TRACE("shot " + std::to_string(shot));
        ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
        const Screenshot shown = Capture();
        ASSERT_EQ(shown.width, 1024);
        EXPECT_GE(LitPixels(shown), 3500);
        EXPECT_EQ(BestFrameFor(shown, 2718).unexplained, 0)
            << "pixels no frame of the field explains";
        EXPECT_GE(BestLensDots(shown), 4) << "no two lens dots where the orbit puts them";
        std::this_thread::sleep_for(1s);
    }
    EXPECT_EQ(ReadFile(errPath), "");
}
#endif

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
    // A few wake-ups a frame, not a renderer's thread a core for each.
    const long before = SleepsOf(pid);
    std::this_thread::sleep_for(2s);
    EXPECT_LE(SleepsOf(pid) - before, 2 * 20 * 5) << "more than five wake-ups a frame";
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0) << ReadFile(errPath);
}

// On a compositor without a seat (Weston's headless back end) SDL's Wayland
// driver would end the process by a segmentation fault inside SDL: the
// combination is refused with one line and exit 1, and Orvelix's own
// Wayland window system draws there.
TEST_F(DesktopTest, SdlsWaylandDriverOnACompositorWithoutASeatIsRefusedInOneLine) {
    if (WindowsProgram() != nullptr) GTEST_SKIP() << "Wine draws through X11";
    const std::string runtime = folder + "/headless-runtime";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    pid_t weston =
        Start({"/usr/bin/weston", "--backend=headless-backend.so", "--width=640", "--height=480",
               "--socket=orvelix-headless", "--idle-time=0"},
              {"XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY", "DISPLAY"}, folder + "/weston.log");
    ASSERT_GT(weston, 0);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (access((runtime + "/orvelix-headless").c_str(), F_OK) != 0 &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(500ms);
    const std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + runtime,
                                               "WAYLAND_DISPLAY=orvelix-headless", "DISPLAY"};
    std::vector<std::string> sdl = environment;
    sdl.insert(sdl.end(), {"ORVELIX_WINDOW_SYSTEM=sdl", "SDL_VIDEODRIVER=wayland"});
    pid = Start({ORVELIX_BINARY}, sdl, errPath);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ExitCodeWithin(pid, 10s), 1);
    EXPECT_EQ(ReadFile(errPath),
              "orvelix: SDL's Wayland driver cannot draw on the Wayland compositor at "
              "orvelix-headless (" +
                  runtime +
                  "/orvelix-headless), which has no seat (wl_seat); draw there through Orvelix's "
                  "own Wayland window system (without ORVELIX_WINDOW_SYSTEM=sdl)\n");
    std::vector<std::string> ours = environment;
    ours.push_back("ORVELIX_WINDOW_SYSTEM");
    pid = Start({ORVELIX_BINARY}, ours, errPath);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0) << ReadFile(errPath);
    StopGroup(weston);
}

}  // namespace
