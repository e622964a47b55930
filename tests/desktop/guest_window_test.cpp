// The desktop program in windows it is handed and does not own, as
// screensaver frameworks hand them: --root, --window-id, the preview of
// xscreensaver's settings page.
#include "tests/desktop/fixture.h"

namespace {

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
        // part of it empty. The window is smaller than the screen: its
        // field is the screen's for its area.
        const int field = StarsForArea(size.width, size.height);
        EXPECT_GE(stars, field * 87 / 100);
        EXPECT_LE(stars, MostLitFor(field));
        EXPECT_GE(StarsIn(shot, 0, 0, size.width / 2, size.height / 2), field * 17 / 100);
        EXPECT_GE(StarsIn(shot, size.width / 2, size.height / 2, size.width, size.height),
                  field * 17 / 100);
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
// ~/.xscreensaver files write the options with one dash, and with the
// hacks' own options, such as -install, which is no --install-xscreensaver.
TEST_F(GuestWindowTest, DrawsThePreviewAsScreensaverSettingsStartIt) {
    char id[32], root[32];
    std::snprintf(id, sizeof id, "0x%lx", host);
    std::snprintf(root, sizeof root, "0x%lx", DefaultRootWindow(display));
    const std::string settings = "programs: \\\n\t\tqix -root \\n\\\n";
    { std::ofstream(folder + "/.xscreensaver") << settings; }
    const std::vector<std::vector<std::string>> lines = {
        {"--root", "--window-id", id},
        {"-window-id", id, "-root"},
        {"-install", "-visual", "default", "-root", "-window-id", id}};
    for (const std::vector<std::string>& line : lines) {
        SCOPED_TRACE(line[0]);
        std::vector<std::string> argv{ORVELIX_BINARY};
        argv.insert(argv.end(), line.begin(), line.end());
        pid = Start(argv, {"XSCREENSAVER_WINDOW=" + std::string(root), "HOME=" + folder}, errPath);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(1500ms);
        ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
        const Screenshot shot = CaptureWindow(display, host);
        const int stars =
            static_cast<int>(std::count_if(shot.pixels.begin(), shot.pixels.end(), IsStarGrey));
        // The pane is smaller than the screen: the screen's field thinned.
        const int field = StarsForArea(800, 600);
        EXPECT_GE(stars, field * 3500 / 4028);
        EXPECT_LE(stars, MostLitFor(field));
        kill(pid, SIGTERM);
        EXPECT_EQ(ExitCodeWithin(pid, 2s), 0);
        EXPECT_EQ(ReadFile(errPath), "");
        EXPECT_EQ(ReadFile(folder + "/.xscreensaver"), settings) << "~/.xscreensaver was changed";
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

// A preview pane smaller than the monitor it lies on shows the monitor's
// field in miniature: as many stars for its area, the first of the same
// seed, with both lenses; one that covers the monitor, or a --stars
// given, keeps the whole field.
TEST_F(GuestWindowTest, APreviewShowsTheScreensFieldInMiniature) {
    struct Pane {
        int x, y, width, height;
        std::vector<std::string> settings;
        int stars;
    };
    const Pane panes[] = {
        {100, 50, 480, 300, {}, StarsForArea(480, 300)},
        {600, 500, 160, 120, {}, 200},  // the fewest a preview shows
        {0, 0, 1024, 768, {}, 4028},
        {100, 50, 480, 300, {"--stars", "4028"}, 4028},
    };
    for (const Pane& p : panes) {
        SCOPED_TRACE(::testing::Message() << p.width << " x " << p.height << " at " << p.x << ", "
                                          << p.y << (p.settings.empty() ? "" : " --stars 4028"));
        XMoveResizeWindow(display, host, p.x, p.y, static_cast<unsigned>(p.width),
                          static_cast<unsigned>(p.height));
        XSync(display, False);
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", host);
        std::vector<std::string> argv{ORVELIX_BINARY, "--window-id", id, "--seed", "4321"};
        argv.insert(argv.end(), p.settings.begin(), p.settings.end());
        pid = Start(argv, {}, errPath);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(1500ms);
        ASSERT_EQ(ExitCodeWithin(pid, 0ms), -1) << ReadFile(errPath);
        const Screenshot shot = CaptureWindow(display, host);
        ASSERT_EQ(shot.width, p.width);
        const int lit = LitPixels(shot);
        EXPECT_LE(lit, 3 * p.stars + 2);
        EXPECT_GE(lit, p.stars * 8 / 10);
        const FrameFit fit = BestFrameFor(shot, 4321, FieldSettings{p.stars});
        EXPECT_EQ(fit.unexplained, 0) << "the field is not the first " << p.stars << " stars";
        if (p.width >= 480) {
            EXPECT_GE(BestLensDots(shot), 4) << "no two lens dots";
        }
        kill(pid, SIGTERM);
        EXPECT_EQ(ExitCodeWithin(pid, 2s), 0);
        EXPECT_EQ(ReadFile(errPath), "");
        XClearWindow(display, host);
    }
}

TEST_F(GuestWindowTest, AWindowIdThatNamesNoWindowExitsOneNamingIt) {
    pid = Start({ORVELIX_BINARY, "--window-id", "0x7ffff00"}, {}, errPath);
    EXPECT_EQ(ExitCodeWithin(pid, 5s), 1);
    EXPECT_EQ(ReadFile(errPath), "orvelix: no window 0x7ffff00 on this display\n");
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
        int stars = 4028;  // the field's: a window smaller than its screen's is a preview's
    };
    const auto id = [](Window w) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%lx", w);
        return std::string(text);
    };
    const Case cases[] = {
        {"a 32-bit window",
         two.name(),
         {"--window-id", id(argb)},
         argb,
         "",
         StarsForArea(400, 300, 640, 480)},
        {"a window on screen 1",
         two.name(),
         {"--window-id", id(onSecond)},
         onSecond,
         "",
         StarsForArea(400, 300, 800, 600)},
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
        ExpectTheField(shot, c.stars);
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

// What xscreensaver-settings offers for the program: each control of the
// description moved off its default reaches the command line as xscreensaver
// writes it (an inverted slider gives low + high - position, % in `arg`
// becomes the value, a menu's entry adds its arg-set), and the program,
// started with that line in a window as the preview pane starts it, draws
// what the values say: 300 stars of the seed's field, each pixel a 4 x 4
// block, the lenses slow and light.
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
        {"interval", "150", "70", "50"},  // Frame rate, inverted: 20 + 200 - 150
        {"period", "2", "30", "10"},      // Speed, inverted: the slowest
        {"stars", "300", "300", "4028"},     {"mass", "4", "4", "32"},
        {"seed", "12345", "12345", nullptr},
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
    // The pixel size is a menu: its 4 x 4 entry.
    const std::string entry = "arg-set=\"--pixel-size 4\"";
    ASSERT_NE(xml.find("<option id=\"pixel4\" "), std::string::npos);
    ASSERT_NE(xml.find(entry), std::string::npos);
    argv.insert(argv.end(), {"--pixel-size", "4"});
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
    const FrameFit fit = BestFrameFor(program, 12345, FieldSettings{300, 4, 30000, 5000});
    EXPECT_EQ(fit.unexplained, 0) << "the field is not the one of seed 12345 with 300 stars";

    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCodeWithin(pid, 2s), 0);
    EXPECT_EQ(ReadFile(errPath), "");
}

}  // namespace
