// The Windows programs under Wine on a real X server: orvelix.exe's field
// and screen, and orvelix.scr's modes, monitors and settings dialog.
#include "tests/desktop/fixture.h"

namespace {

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
    // On a blue desktop the saver's screen is still black and stars only:
    // no trace of where the dots have been.
    OutputOf(
        "wine reg add 'HKCU\\Control Panel\\Colors' /v Background /d '58 110 165' /f "
        ">/dev/null 2>&1");
    StartSaver(WindowsSaver());
    std::this_thread::sleep_for(3s);
    const Screenshot shot = Capture();
    EXPECT_EQ(MostCommonColour(shot), 0u);
    EXPECT_EQ(PixelsNeitherStarsNor(shot, 0), 0) << "traces of the dots on the desktop's colour";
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
