// The desktop program on headless sway, run as an unprivileged user: full
// screen on an output, and the background and overlay layers on every one.
#include "tests/desktop/fixture.h"

namespace {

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
            out << ConfigText() << "output HEADLESS-1 mode 1024x768\ndefault_border none\n";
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
    // What the compositor's configuration holds before the outputs' modes.
    virtual std::string ConfigText() const { return ""; }
    void TearDown() override {
        StopGroup(pid);
        StopGroup(keyboard);
        StopGroup(second);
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
    // A second program of a test's, as one that covers the first.
    pid_t second = -1;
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

// An ordinary window takes the size the compositor gives it: tiled, its
// output's; floated and resized, 900 x 600 within a second, the field of a
// screen of that size over all of it.
TEST_F(SwayTest, AWindowTakesTheSizeTheCompositorGivesIt) {
    StartOnSway({ORVELIX_BINARY, "--window=400x300", "--seed", "31337"});
    std::this_thread::sleep_for(2s);
    ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
    ExpectFieldOn("HEADLESS-1", 1024, 768, 31337);
    ASSERT_EQ(Sway("'[app_id=orvelix] floating enable, resize set 900 600, move position 0 0'"), 0);
    const auto resized = std::chrono::steady_clock::now();
    Screenshot window;
    bool filled = false;
    while (!filled && std::chrono::steady_clock::now() - resized < RESIZE_SHOWN_WITHIN) {
        std::this_thread::sleep_for(50ms);
        window = Crop(CaptureOutput("HEADLESS-1"), 0, 0, 900, 600);
        filled = FieldOverAllOf(window);
    }
    EXPECT_TRUE(filled) << "no stars over all of 900 x 600 within a second of the resize";
    EXPECT_EQ(BestFrameFor(window, 31337).unexplained, 0) << "not a frame of a 900 x 600 screen";
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0) << ReadFile(errPath);
    EXPECT_EQ(ReadFile(errPath), "");
}

// A keyboard that goes and comes back, as a virtual keyboard does for each
// key and a USB one when it is plugged in again: x still ends the
// full-screen program, in the overlay any key ends it.
TEST_F(SwayTest, KeysWorkAfterTheKeyboardGoesAndComesBack) {
    StartOnSway({ORVELIX_BINARY});
    std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
    // Each wtype is a keyboard on the seat while it runs: the first one
    // goes before it types, the second types x once the program has had a
    // second to take it.
    keyboard = Start({"/usr/bin/wtype", "-s", "30000", "-k", "Escape"}, Environment(),
                     folder + "/wtype.log");
    ASSERT_GT(keyboard, 0);
    std::this_thread::sleep_for(700ms);
    StopGroup(keyboard);
    keyboard = -1;
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(ExitCodeWithin(pid, 0ms), -1) << "the keyboard's going ended it";
    ASSERT_EQ(WithSway("wtype -s 1000 x"), 0);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0) << ReadFile(errPath);
    EXPECT_EQ(ReadFile(errPath), "");
}

// On an output of scale 2 the buffer is in device pixels: --pixel-size 1
// puts one-pixel stars on the screen at its full resolution, and without a
// pixel size each of the program's pixels is a 2 x 2 block, as the stars
// look at scale 1; full screen and on the background layer alike. A pixel
// size given is in device pixels too.
TEST_F(SwayTest, OnAScaledOutputTheBufferIsInDevicePixels) {
    ASSERT_EQ(Sway("output HEADLESS-1 scale 2"), 0);
    struct Case {
        std::vector<std::string> args;
        int pixelSize;
    };
    const Case cases[] = {
        {{"--pixel-size", "1"}, 1},
        {{}, 2},
        {{"--layer", "background", "--output", "HEADLESS-1", "--pixel-size", "1"}, 1},
        {{"--layer", "background", "--output", "HEADLESS-1"}, 2},
        {{"--pixel-size", "4"}, 4},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{ORVELIX_BINARY, "--seed", "777"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(::testing::Message() << (c.args.size() > 2 ? "layer" : "full screen")
                                          << ", pixel size " << c.pixelSize);
        StartOnSway(argv);
        std::this_thread::sleep_for(2500ms);
        ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
        const Screenshot shot = CaptureOutput("HEADLESS-1");
        ASSERT_EQ(shot.width, 1024);
        ASSERT_EQ(shot.height, 768);
        ExpectFieldInBlocks(shot, c.pixelSize, 777, 3000);
        kill(pid, SIGTERM);
        EXPECT_EQ(ExitCodeWithin(pid, 5s), 0) << ReadFile(errPath);
        EXPECT_EQ(ReadFile(errPath), "");
        pid = -1;
    }
}

// The scale is that of the output the window is on, not the largest of
// all: full screen on a scale-1 output beside a scale-2 one, the field at
// pixel size 1 is the output's own size's, not one of twice its size.
TEST_F(SwayTest, TheScaleIsTheWindowsOutputsNotAnother) {
    ASSERT_EQ(Sway("output HEADLESS-2 scale 2"), 0);
    ASSERT_EQ(Sway("focus output HEADLESS-1"), 0);
    StartOnSway({ORVELIX_BINARY, "--seed", "777", "--pixel-size", "1"});
    std::this_thread::sleep_for(2500ms);
    ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
    const Screenshot shot = CaptureOutput("HEADLESS-1");
    ASSERT_EQ(shot.width, 1024);
    ASSERT_EQ(shot.height, 768);
    ExpectFieldInBlocks(shot, 1, 777, 3000);
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0) << ReadFile(errPath);
}

// Each buffer holds a whole frame, not only where the frame last changed:
// once a cover goes, sway shows the whole output again from the buffer
// shown last, which then keeps no dot of an earlier frame and misses no
// star, at pixel size 1 and where the pixels are enlarged into it.
TEST_F(SwayTest, WhatACoverLeavesIsOneWholeFrame) {
    for (const int size : {1, 2}) {
        SCOPED_TRACE("pixel size " + std::to_string(size));
        StartOnSway({ORVELIX_BINARY, "--background", "204080", "--seed", "777", "--interval", "20",
                     "--pixel-size", std::to_string(size)});
        std::this_thread::sleep_for(4500ms);
        ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
        second = Start({ORVELIX_BINARY, "--layer", "overlay", "--output", "HEADLESS-1"},
                       Environment(), folder + "/cover.log");
        ASSERT_GT(second, 0);
        std::this_thread::sleep_for(1500ms);
        EXPECT_NE(MostCommonColour(CaptureOutput("HEADLESS-1")), 0x204080u) << "nothing covered";
        kill(second, SIGTERM);
        EXPECT_EQ(ExitCodeWithin(second, 5s), 0) << ReadFile(folder + "/cover.log");
        second = -1;
        std::this_thread::sleep_for(300ms);
        const Screenshot shot = CaptureOutput("HEADLESS-1");
        ASSERT_EQ(shot.width, 1024);
        EXPECT_EQ(MostCommonColour(shot), 0x204080u);
        EXPECT_EQ(PixelsNeitherStarsNor(shot, 0x204080), 0) << "a dot of an earlier frame";
        ExpectFieldInBlocks(shot, size, 777, 1000);
        kill(pid, SIGTERM);
        EXPECT_EQ(ExitCodeWithin(pid, 5s), 0) << ReadFile(errPath);
        pid = -1;
    }
}

// Nothing drawn that nobody sees: a background layer under a full-screen
// window, and a full-screen window on a workspace not shown, get no call
// for frames from sway and wake at most once a second; shown again, the
// window draws at once the frame of that moment and goes on at twenty
// frames a second.
TEST_F(SwayTest, HiddenSurfacesSleepUntilTheyAreShown) {
    StartOnSway({ORVELIX_BINARY, "--layer", "background", "--output", "HEADLESS-1"});
    std::this_thread::sleep_for(1500ms);
    const std::vector<pid_t> children = Children();
    ASSERT_EQ(children.size(), 1u);
    const long drawing = SleepsOf(children[0]);
    std::this_thread::sleep_for(1s);
    EXPECT_GE(SleepsOf(children[0]) - drawing, 15) << "the shown layer is not drawing";
    // A full-screen window over it.
    second = Start({ORVELIX_BINARY, "--seed", "777", "--period", "60"}, Environment(),
                   errPath + ".window");
    ASSERT_GT(second, 0);
    const pid_t window = second;
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1500ms);
    const long before = SleepsOf(children[0]);
    std::this_thread::sleep_for(10s);
    const long covered = SleepsOf(children[0]) - before;
    EXPECT_LE(covered, 10) << "the covered layer woke " << covered << " times in 10 s";
    // The window on a workspace not shown (a new one on its output), the
    // layer shown again.
    ASSERT_EQ(Sway("workspace 9"), 0);
    std::this_thread::sleep_for(500ms);
    const long away = SleepsOf(window);
    std::this_thread::sleep_for(10s);
    const long hidden = SleepsOf(window) - away;
    EXPECT_LE(hidden, 10) << "the hidden window woke " << hidden << " times in 10 s";
    ASSERT_EQ(Sway("workspace 1"), 0);
    std::this_thread::sleep_for(200ms);
    ExpectTheFrameOfNowAndFramesAgain(CaptureOutput("HEADLESS-1"), started, window);
    kill(second, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(second, 5s), 0);
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0);
}

// The resident memory of `process`, in kB; -1 when it is gone.
long ResidentKb(pid_t process) {
    std::istringstream status(ReadFile("/proc/" + std::to_string(process) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// After a very large screen and back, the program keeps no more memory than
// a start on the small one does.
TEST_F(SwayTest, AScreenThatShrinksGivesBackTheLargerOnesMemory) {
#if defined(ORVELIX_SANITIZE)
    GTEST_SKIP() << "the sanitizers' allocator holds freed memory back for a while";
#endif
    ASSERT_EQ(Sway("output HEADLESS-1 mode 1280x720"), 0);
    StartOnSway({ORVELIX_BINARY, "--seed", "31337"});
    std::this_thread::sleep_for(2s);
    ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
    const long fresh = ResidentKb(pid);
    ASSERT_EQ(Sway("output HEADLESS-1 mode 8192x8192"), 0);
    std::this_thread::sleep_for(3s);
    const long large = ResidentKb(pid);
    ASSERT_EQ(Sway("output HEADLESS-1 mode 1280x720"), 0);
    std::this_thread::sleep_for(3s);
    ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
    ExpectFieldOn("HEADLESS-1", 1280, 720, 31337);
    const long back = ResidentKb(pid);
    EXPECT_GT(large, fresh + 200 * 1024) << "the large screen was never drawn";
    EXPECT_LE(back, fresh + fresh / 5) << "fresh " << fresh << " kB, after the large one " << back;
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

// Whether `process` still runs: not gone, and not a zombie no one reaped.
bool Running(pid_t process) {
    const std::string stat = ReadFile("/proc/" + std::to_string(process) + "/stat");
    const size_t state = stat.rfind(") ");
    return state != std::string::npos && stat[state + 2] != 'Z';
}

// A parent killed outright, as a compositor's config reload may do, takes
// its outputs' animations with it within a second.
TEST_F(SwayTest, TheLayersEndWithTheirKilledParent) {
    const std::vector<pid_t> children = StartOnBothOutputs("background", 4242);
    ASSERT_EQ(children.size(), 2u);
    kill(pid, SIGKILL);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 128 + SIGKILL);
    const auto end = std::chrono::steady_clock::now() + 1s;
    const auto anyRunning = [&] { return std::any_of(children.begin(), children.end(), Running); };
    while (anyRunning() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    for (const pid_t child : children) EXPECT_FALSE(Running(child)) << "a child outlived it";
}

// A layer's process ended by a signal (a crash, the OOM killer) is started
// again for its output within a second, with one line naming the output
// and the signal, the other output drawing on; one that keeps ending so is
// given up on with one line, the other still drawing. No process holds
// its siblings' descriptors.
TEST_F(SwayTest, ALayersProcessKilledStartsAgainAndOneThatKeepsDyingIsGivenUp) {
    const std::vector<pid_t> children = StartOnBothOutputs("background", 4242);
    ASSERT_EQ(children.size(), 2u);
    const auto pidfds = [](pid_t child) {
        int count = 0;
        for (const auto& fd :
             std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/fd")) {
            std::error_code error;
            count +=
                std::filesystem::read_symlink(fd.path(), error).string() == "anon_inode:[pidfd]";
        }
        return count;
    };
    for (const pid_t child : children) EXPECT_EQ(pidfds(child), 0) << "a sibling's pidfd";
    // The process drawing HEADLESS-1 is the one started first.
    kill(children[0], SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    std::vector<pid_t> now;
    while (std::chrono::steady_clock::now() - killed < 1s) {
        std::this_thread::sleep_for(50ms);
        now = Children();
        if (now.size() == 2 && std::find(now.begin(), now.end(), children[0]) == now.end()) break;
    }
    ASSERT_EQ(now.size(), 2u) << "the killed output's process did not start again";
    EXPECT_TRUE(Running(children[1])) << "the other output's process ended";
    std::this_thread::sleep_for(1s);
    ExpectFieldOn("HEADLESS-1", 1024, 768, 4242);
    ExpectFieldOn("HEADLESS-2", 640, 480, 4242);
    EXPECT_EQ(ReadFile(errPath),
              "orvelix: the animation on HEADLESS-1 ended by SIGKILL; it starts again\n");
    // Three more ends within ten seconds: given up.
    for (int i = 0; i < 3; ++i) {
        std::vector<pid_t> drawing = Children();
        const auto first =
            std::find_if(drawing.begin(), drawing.end(), [&](pid_t p) { return p != children[1]; });
        ASSERT_NE(first, drawing.end());
        kill(*first,
             SIGKILL);  // as the OOM killer ends it (a crash's own signal the sanitizers take)
        std::this_thread::sleep_for(400ms);
    }
    const std::string said = ReadFile(errPath);
    EXPECT_NE(said.find("orvelix: the animation on HEADLESS-1 ended by SIGKILL 4 times in 10 s; it "
                        "is given up there\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(Children(), std::vector<pid_t>{children[1]});
    EXPECT_TRUE(Running(pid));
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 1) << "an output given up is a failure";
}

// The compositor gone under the layers: one line, whatever the outputs.
TEST_F(SwayTest, ALostCompositorIsSaidOnce) {
    const std::vector<pid_t> children = StartOnBothOutputs("background", 4242);
    ASSERT_EQ(children.size(), 2u);
    StopGroup(sway);
    EXPECT_EQ(ExitCodeWithin(pid, 10s), 1);
    EXPECT_EQ(ReadFile(errPath), "orvelix: the connection to the Wayland compositor was lost\n");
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

// The layers follow the outputs: one added while they run gets an
// animation of its size, and the others keep theirs. (Headless sway keeps
// an output's global until it ends, even while the output is disabled, so
// no output can be taken away here.)
TEST_F(SwayTest, TheLayersFollowAnOutputAdded) {
    StartOnBothOutputs("background", 4242);
    ASSERT_EQ(Sway("create_output"), 0);
    ASSERT_EQ(Sway("output HEADLESS-3 mode 800x600"), 0);
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(Children().size(), 3u);
    ExpectFieldOn("HEADLESS-3", 800, 600, 4242);
    ExpectFieldOn("HEADLESS-1", 1024, 768, 4242);
    EXPECT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0) << ReadFile(errPath);
    EXPECT_EQ(ReadFile(errPath), "");
}

// --output picks the outputs by name: only the one named is drawn on, and
// a name no output has is one line and exit 1, naming those there are.
TEST_F(SwayTest, TheOutputOptionPicksTheOutputsByName) {
    StartOnSway(
        {ORVELIX_BINARY, "--layer", "background", "--output", "HEADLESS-2", "--seed", "4242"});
    std::this_thread::sleep_for(2500ms);
    ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
    EXPECT_EQ(Children().size(), 1u);
    ExpectFieldOn("HEADLESS-2", 640, 480, 4242);
    EXPECT_LT(LitPixels(CaptureOutput("HEADLESS-1")), 100) << "an output not named is drawn on";
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 0) << ReadFile(errPath);

    StartOnSway({ORVELIX_BINARY, "--layer", "background", "--output", "DP-9"});
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 1);
    EXPECT_EQ(ReadFile(errPath),
              "orvelix: the Wayland compositor has no output named DP-9 (its outputs: "
              "HEADLESS-1, HEADLESS-2)\n");

    // Names are shown escaped, and a thousand of them cut to a few.
    std::vector<std::string> argv{ORVELIX_BINARY, "--layer",  "background", "--output",
                                  "a\nb",         "--output", "\x1b[31mred"};
    for (int i = 0; i < 1000; ++i) argv.insert(argv.end(), {"--output", "DP-" + std::to_string(i)});
    StartOnSway(argv);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 1);
    EXPECT_EQ(ReadFile(errPath),
              "orvelix: the Wayland compositor has no output named a\\nb, \\x1B[31mred, DP-0, "
              "DP-1, DP-2 and 997 more (its outputs: HEADLESS-1, HEADLESS-2)\n");
}

// Debian's own sway configuration, with its wallpaper and its bar, and the
// README's lines for the wallpaper at its top, as a user of a stock sway
// adds them.
class StockSwayTest : public SwayTest {
  protected:
    std::string ConfigText() const override {
        std::string readme = ReadFile(std::string(ORVELIX_SOURCE_DIR) + "/README.md");
        const std::string start = "```\n", line = "exec orvelix --layer background\n";
        const size_t at = readme.find(line);
        const size_t block = at == std::string::npos ? at : readme.rfind(start, at);
        std::string lines = block == std::string::npos
                                ? ""
                                : readme.substr(block + start.size(), at - block - start.size());
        // At the top of the file, as the README says, the program's own path
        // and a seed for its line.
        return lines + ReadFile("/etc/sway/config") + "\nexec " + ORVELIX_BINARY +
               " --layer background --seed 4242\n";
    }
};

// The README's lines on a stock sway: the stars on every output, above the
// wallpaper sway's configuration sets.
TEST_F(StockSwayTest, TheReadmesWallpaperShowsOnEveryOutput) {
    std::this_thread::sleep_for(3s);
    for (const char* output : {"HEADLESS-1", "HEADLESS-2"}) {
        SCOPED_TRACE(output);
        const Screenshot shot = CaptureOutput(output);
        ASSERT_GT(shot.width, 0);
        EXPECT_EQ(MostCommonColour(shot), 0u) << "the wallpaper is not the program's";
        EXPECT_GE(LitPixels(shot), 2500);
    }
}

}  // namespace
