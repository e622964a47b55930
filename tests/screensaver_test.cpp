// orvelix.scr's front on the in-memory window system: its command lines,
// what ends it, its preview and its settings.
#include "display/screensaver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "display/application.h"
#include "display/saver_settings.h"
#include "sim/lens_orbit.h"
#include "sim/star_field.h"
#include "tests/memory_screen.h"

namespace {

// Neither black nor a grey, so a pixel that is neither this colour nor 0 can be counted as a drawn
// dot in the preview test.
constexpr COLORREF DESKTOP = RGB(0, 0, 90);

TEST(SaverCommandLine, AsWindowsPassesIt) {
    // Widened to pointer size first, as the cast to a handle needs an integer as wide as a
    // pointer.
    const HWND w1234 = reinterpret_cast<HWND>(static_cast<UINT_PTR>(1234));
    struct Case {
        const char* line;
        SaverMode mode;
        HWND window;
    };
    // The switch letter may be in either case after a slash or a dash, and a number may follow a
    // colon or spaces. A preview needs a window, settings may do without one, and a run takes
    // none. 4294967296 is 2 to the 32nd, one more than 32 bits hold, so it is refused rather than
    // wrapped to 0. Each bad line must also leave the window null.
    const Case cases[] = {
        {"", SaverMode::Settings, nullptr},       {"   ", SaverMode::Settings, nullptr},
        {"/c", SaverMode::Settings, nullptr},     {"-C", SaverMode::Settings, nullptr},
        {"/c:1234", SaverMode::Settings, w1234},  {"/C 1234", SaverMode::Settings, w1234},
        {"/s", SaverMode::Run, nullptr},          {"/S", SaverMode::Run, nullptr},
        {"-s", SaverMode::Run, nullptr},          {"  /s  ", SaverMode::Run, nullptr},
        {"/p 1234", SaverMode::Preview, w1234},   {"/P:1234", SaverMode::Preview, w1234},
        {"-p   1234", SaverMode::Preview, w1234}, {"/p 1234 ", SaverMode::Preview, w1234},
        {"/x", SaverMode::Bad, nullptr},          {"/p", SaverMode::Bad, nullptr},
        {"/p:", SaverMode::Bad, nullptr},         {"/p abc", SaverMode::Bad, nullptr},
        {"/p 12 34", SaverMode::Bad, nullptr},    {"/p 4294967296", SaverMode::Bad, nullptr},
        {"/s 12", SaverMode::Bad, nullptr},       {"/s extra", SaverMode::Bad, nullptr},
        {"/sx", SaverMode::Bad, nullptr},         {"/c:", SaverMode::Bad, nullptr},
        {"s", SaverMode::Bad, nullptr},           {"/", SaverMode::Bad, nullptr},
        {"/c 1 /s", SaverMode::Bad, nullptr},
    };
    // The quotes in the failure message make blanks visible, so the empty line and the one of
    // three spaces can be told apart.
    for (const Case& c : cases) {
        const SaverCommand command = ParseSaverCommandLine(c.line);
        EXPECT_EQ(command.mode, c.mode) << "'" << c.line << "'";
        EXPECT_EQ(command.window, c.window) << "'" << c.line << "'";
    }
}

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// ScreenSaverMain returns only when the saver has ended, so a test acts on a running saver from
// inside the paint observer that Run installs. What the run left behind, such as the windows
// created and the exit code, is checked afterwards, before TearDown stops the memory screen.
class ScreenSaverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MemoryScreenSettings settings;
        settings.width = 800;
        settings.height = 600;
        settings.desktopColour = DESKTOP;
        // A fixed second, since without a seed the star field follows the clock: each run then
        // draws the same field.
        settings.calendarSeconds = 1766400000u;
        // Two monitors side by side, the second left of the primary.
        settings.virtualScreen = RECT{-640, 0, 800, 600};
        MemoryStart(settings);
    }
    void TearDown() override { MemoryStop(); }

    // Runs the front with `line`; `onPaint` is called after every paint
    // with the number of paints so far.
    int Run(const std::string& line, std::function<void(int)> onPaint = nullptr) {
        // Counted afresh for each run, so after several runs `paints` speaks of the last one only.
        // It stays 0 when the line opens no animation.
        paints = 0;
        MemorySetPaintObserver([this, onPaint] {
            ++paints;
            if (onPaint) onPaint(paints);
            // A saver that misses its input reaches paint 201 and is closed here, so the test
            // fails on its paint count instead of hanging.
            if (paints > 200) MemoryRequestClose(nullptr);  // never ended: stop anyway
        });
        return ScreenSaverMain(nullptr, line.c_str(), SW_SHOWDEFAULT);
    }

    // A window of another program's, such as the settings dialog.
    HWND MakeParent(int x, int y, int width, int height) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = "DIALOG";
        RegisterClassExA(&wc);
        // A popup without a border has a client area of its full size, which is why the preview
        // test can expect a child of exactly the width and height given here.
        return CreateWindowExA(0, "DIALOG", "", WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr,
                               nullptr, nullptr, nullptr);
    }

    int paints = 0;
};

// What ends a running screensaver, after a first move that only says where
// the pointer is and a jitter that does not count.
TEST_F(ScreenSaverTest, RunEndsOnInputButNotOnAJitter) {
    struct Case {
        const char* what;
        std::function<void()> input;
    };
    // The two moves are 5 and 6 pixels from the first position (300, 200), but only 3 and 4 from
    // where the jitter leaves the pointer, (302, 198).
    const Case cases[] = {
        {"a key", [] { MemoryTypeCharacter('a'); }},
        {"the left button", [] { MemoryPressMouseButton(WM_LBUTTONDOWN, 300, 200); }},
        {"the right button", [] { MemoryPressMouseButton(WM_RBUTTONDOWN, 300, 200); }},
        {"a move of 5 pixels", [] { MemoryMoveMouse(305, 200); }},
        {"a move up and left", [] { MemoryMoveMouse(300, 194); }},
        {"another application", [] { MemoryDeactivateApplication(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture was set up once for the whole test, so each case restarts the screen by
        // hand. The window checks after the loop rely on this: they expect the two windows of the
        // last case, not those of all six.
        TearDown();
        SetUp();
        MemoryMoveMouse(300, 200);  // as the window appears under the pointer
        const int exitCode = Run("/s", [&c](int paint) {
            // Three paints lie between the jitter and the input, so a saver that wrongly ends on
            // the jitter stops with a count below 6.
            if (paint == 3) MemoryMoveMouse(302, 198);  // a jitter of 2 pixels
            if (paint == 6) c.input();
        });
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(paints, 6) << "ended before the input, or went on after it";
    }
    // Above every other window, with no cursor: a black cover over every
    // monitor, then the animation over the primary one.
    ASSERT_EQ(MemoryWindowCreations().size(), 2u);
    ASSERT_EQ(MemoryClassesOfWindows().size(), 2u);
    const WindowCreationCall& cover = MemoryWindowCreations()[0];
    EXPECT_EQ(cover.exStyle, WS_EX_TOPMOST);
    EXPECT_EQ(cover.style, WS_POPUP);
    EXPECT_EQ(cover.x, -640);
    EXPECT_EQ(cover.y, 0);
    // From -640 to 800, the whole virtual screen.
    EXPECT_EQ(cover.width, 1440);
    EXPECT_EQ(cover.height, 600);
    // Stock objects are shared, so comparing handles is enough to compare brushes.
    EXPECT_EQ(MemoryClassesOfWindows()[0].record.hbrBackground, GetStockObject(BLACK_BRUSH));
    // The animation's screen is black too, whatever the desktop's colour,
    // as the dots leave it.
    EXPECT_EQ(MemoryClassesOfWindows()[1].record.hbrBackground, GetStockObject(BLACK_BRUSH));
    const WindowCreationCall& animation = MemoryWindowCreations()[1];
    EXPECT_EQ(animation.exStyle, WS_EX_TOPMOST);
    EXPECT_EQ(animation.style, WS_POPUP);
    EXPECT_EQ(animation.x, 0);
    EXPECT_EQ(animation.y, 0);
    EXPECT_EQ(animation.width, 800);
    EXPECT_EQ(animation.height, 600);
    EXPECT_FALSE(MemoryCursorVisible());
}

// On one monitor the animation's window is all there is.
TEST_F(ScreenSaverTest, OneMonitorHasNoCover) {
    // The fixture has already started a screen with two monitors; it has to stop before another
    // one starts.
    TearDown();
    MemoryScreenSettings settings;
    settings.width = 800;
    settings.height = 600;
    // The virtual screen is just the primary monitor, which leaves nothing for a cover to hide.
    settings.virtualScreen = RECT{0, 0, 800, 600};
    MemoryStart(settings);
    const int exitCode = Run("/s", [](int paint) {
        if (paint == 2) MemoryTypeCharacter('a');
    });
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(MemoryWindowCreations().size(), 1u);
    EXPECT_EQ(MemoryWindowCreations()[0].width, 800);
    EXPECT_EQ(MemoryWindowCreations()[0].x, 0);
}

TEST_F(ScreenSaverTest, PreviewDrawsInAChildOfTheParentsSizeUntilTheParentGoes) {
    const HWND parent = MakeParent(100, 80, 320, 240);
    ASSERT_NE(parent, nullptr);
    // The handle travels as a decimal number, the form in which the command line carries a window.
    const std::string line = "/p " + std::to_string(reinterpret_cast<UINT_PTR>(parent));
    int starPixels = 0;
    const int exitCode = Run(line, [&](int paint) {
        if (paint == 3) {
            // No input ends a preview.
            MemoryTypeCharacter('a');
            MemoryPressMouseButton(WM_LBUTTONDOWN, 150, 150);
            MemoryMoveMouse(400, 300);
        }
        // The pixels are read while the preview is still up, five paints after the input that must
        // not have ended it.
        if (paint == 8) {
            for (int y = 0; y < 600; ++y)
                for (int x = 0; x < 800; ++x) {
                    const COLORREF c = MemoryScreenColour(x, y);
                    // The parent covers x from 100 to 419 and y from 80 to 319; the far edges are
                    // outside.
                    const bool inside = x >= 100 && x < 420 && y >= 80 && y < 320;
                    // Black is left out because it is what an erased dot leaves, not a star.
                    if (c != DESKTOP && c != 0) {
                        EXPECT_TRUE(inside) << "drawn at (" << x << ", " << y << ")";
                        ++starPixels;
                    }
                }
            MemoryRequestClose(parent);  // the settings dialog closes
        }
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(paints, 8);
    // The screen's field in miniature: 4028 stars for 800 x 600, so 644 for
    // the 320 x 240 preview, about a lit pixel each.
    EXPECT_GT(starPixels, 644 * 87 / 100);
    EXPECT_LE(starPixels, 3 * 644);
    ASSERT_EQ(MemoryWindowCreations().size(), 2u);
    // Entry 0 is the parent that the test made itself.
    const WindowCreationCall& w = MemoryWindowCreations()[1];
    EXPECT_EQ(w.style, WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(w.parent, parent);
    EXPECT_EQ(w.width, 320);
    EXPECT_EQ(w.height, 240);
    EXPECT_TRUE(MemoryCursorVisible());
}

// What the store holds becomes the animation's settings; a value missing
// or out of its range is its default, and without a seed the field is the
// second's.
TEST(SaverSettings, StoredValuesInRangeAreKeptAndTheRestAreDefaults) {
    struct Case {
        SettingId value;
        DWORD stored;
        bool present;
        DWORD expected;
    };
    // The cases sit on both sides of a limit: 1 and 100000 stars are kept, while 0 and 100001 give
    // 4028, the default, and not the nearest limit. The seed has no value out of range, so both 0
    // and the largest DWORD are kept.
    const Case cases[] = {
        {SETTING_STARS, 1, true, 1},
        {SETTING_STARS, 100000, true, 100000},
        {SETTING_STARS, 0, true, 4028},
        {SETTING_STARS, 100001, true, 4028},
        {SETTING_STARS, 77, false, 4028},
        {SETTING_PERIOD, 1000, true, 1000},
        {SETTING_PERIOD, 600000, true, 600000},
        {SETTING_PERIOD, 999, true, 10000},
        {SETTING_PERIOD, 0xFFFFFFFFu, true, 10000},
        {SETTING_MASS, 1000, true, 1000},
        {SETTING_MASS, 1024000, true, 1024000},
        {SETTING_MASS, 999, true, 32000},
        {SETTING_INTERVAL, 10, true, 10},
        {SETTING_INTERVAL, 1001, true, 50},
        {SETTING_SEED, 0, true, 0},
        {SETTING_SEED, 0xFFFFFFFFu, true, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << SETTINGS[c.value].storeName << " " << c.stored);
        DWORD values[SETTING_COUNT] = {};
        bool present[SETTING_COUNT] = {};
        // Stored even when the case marks it absent: the 77 must be ignored because of its flag,
        // not because the slot is empty.
        values[c.value] = c.stored;
        present[c.value] = c.present;
        const Settings s = SaverSettingsFrom(values, present);
        for (const SettingRow& row : SETTINGS) {
            if ((row.hosts & IN_SAVER) == 0) continue;
            // Each case also checks the saver's other settings, which are absent and so must come
            // out as their defaults.
            EXPECT_EQ(s.value[row.id], row.id == c.value ? c.expected : row.defaultValue);
        }
        // A seed of 0 is a real choice, so only this flag tells it from no seed at all.
        EXPECT_EQ(s.given[SETTING_SEED], c.value == SETTING_SEED && c.present);
    }

    DWORD values[SETTING_COUNT] = {};
    bool present[SETTING_COUNT] = {};
    const std::pair<SettingId, DWORD> stored[] = {{SETTING_STARS, 300},
                                                  {SETTING_PERIOD, 2500},
                                                  {SETTING_MASS, 100250},
                                                  {SETTING_INTERVAL, 70},
                                                  {SETTING_SEED, 12345}};
    for (const auto& [id, value] : stored) {
        values[id] = value;
        present[id] = true;
    }
    const Settings chosen = SaverSettingsFrom(values, present);
    ApplySettings(chosen);
    EXPECT_EQ(starCount, 300);
    EXPECT_EQ(orbitPeriodMs, 2500u);
    // Mass is stored in thousandths: 100250 becomes 100.25, which a double holds exactly, so
    // comparing for equality is sound.
    EXPECT_EQ(LensMass(), 100.25);
    EXPECT_EQ(timerPeriodMs, 70u);
    EXPECT_EQ(SaverSeed(chosen), 12345u);
    // ApplySettings changes globals that outlive this test, so the defaults go back for the tests
    // that run after it in the same process.
    ApplySettings(Settings());
    EXPECT_EQ(starCount, STAR_COUNT);
    EXPECT_EQ(orbitPeriodMs, ORBIT_PERIOD_MS);
    EXPECT_EQ(LensMass(), LENS_MASS);
    EXPECT_EQ(timerPeriodMs, TIMER_PERIOD_MS);
}

TEST_F(ScreenSaverTest, SettingsShowOneMessageBoxAndBadLinesNoWindow) {
    const HWND owner = MakeParent(0, 0, 200, 100);
    EXPECT_EQ(Run("/c:" + std::to_string(reinterpret_cast<UINT_PTR>(owner))), 0);
    EXPECT_EQ(Run(""), 0);
    // The records add up over runs on one screen: the first box is from the line with an owner,
    // the second from the empty line.
    ASSERT_EQ(MemoryMessageBoxes().size(), 2u);
    EXPECT_EQ(MemoryMessageBoxes()[0].owner, owner);
    EXPECT_EQ(MemoryMessageBoxes()[0].text,
              "Orvelix keeps its screensaver settings in the Windows registry, which this system "
              "does not have.");
    EXPECT_EQ(MemoryMessageBoxes()[0].caption, "Orvelix");
    EXPECT_EQ(MemoryMessageBoxes()[1].owner, nullptr);

    // A line that does not parse exits with 2; one that parses but names no existing window exits
    // with 1.
    EXPECT_EQ(Run("/x"), 2);
    EXPECT_EQ(Run("/p"), 2);
    EXPECT_EQ(Run("/p 999999"), 1);                 // not a window
    EXPECT_EQ(MemoryWindowCreations().size(), 1u);  // the owner alone
    // Run resets the count, so this speaks for the last line only, the preview without a window.
    EXPECT_EQ(paints, 0);
}

}  // namespace
