// The whole program, WinMain and all, on the in-memory window system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "display/application.h"
#include "display/frame_clock.h"
#include "hosts/common/run_program.h"
#include "platform/core/forwarding_backend.h"
#include "platform/core/unfilled_tiles.h"
#include "sim/random.h"
#include "sim/star_field.h"
#include "tests/memory_screen.h"

// Array allocations without exceptions go through here, so that a test can
// make the n-th of them fail as an exhausted heap would.
namespace {
int nothrowArrayAllocations = 0;
int failNothrowArrayAllocation = 0;
}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (++nothrowArrayAllocations == failNothrowArrayAllocation) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

constexpr COLORREF DESKTOP = RGB(0, 0, 90);
constexpr uint32_t SEED = 1766400000u;

struct Paint {
    uint64_t atMs;
    bool arraysExist;
    bool waiting;
    LensPoint lensA;
    std::vector<uint32_t> screen;
};

struct ProgramRun {
    int exitCode;
    std::vector<Paint> paints;
};

MemoryScreenSettings Screen(int width, int height, uint64_t startMs = 0) {
    MemoryScreenSettings s;
    s.width = width;
    s.height = height;
    s.desktopColour = DESKTOP;
    s.calendarSeconds = SEED;
    s.startMs = startMs;
    return s;
}

// Runs WinMain; `script` types or schedules what the user does.
ProgramRun RunProgram(const MemoryScreenSettings& settings, void (*script)()) {
    MemoryStart(settings);
    ProgramRun run{};
    const size_t pixels = static_cast<size_t>(settings.width) * settings.height;
    MemorySetPaintObserver([&run, pixels] {
        const uint32_t* screen = MemoryScreenPixels();
        run.paints.push_back(Paint{MemoryNowMs(), stars != nullptr, waitingForFirstTick, lensA,
                                   std::vector<uint32_t>(screen, screen + pixels)});
    });
    script();
    run.exitCode = MemoryRunProgram(SW_SHOWDEFAULT);
    MemoryStop();
    return run;
}

int CountNot(const std::vector<uint32_t>& screen, COLORREF colour) {
    int count = 0;
    const uint32_t pixel = (static_cast<uint32_t>(GetRValue(colour)) << 16) |
                           (static_cast<uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
    for (uint32_t p : screen) count += p != pixel;
    return count;
}

void TypeCapitalXThenX() {
    MemoryTypeCharacterAt(120, 'X');
    MemoryTypeCharacterAt(260, 'x');
}

}  // namespace

TEST(Program, StartsInOrderPaintsEachTickAndClosesOnLowerCaseX) {
    const ProgramRun run = RunProgram(Screen(320, 240), TypeCapitalXThenX);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.paints.size(), 6u);  // the first paint, then one per tick until x
    // The first paint comes from showing the window: before the arrays, the
    // timer and the first tick, and it shows only the desktop colour.
    EXPECT_EQ(run.paints[0].atMs, 0u);
    EXPECT_FALSE(run.paints[0].arraysExist);
    EXPECT_TRUE(run.paints[0].waiting);
    EXPECT_EQ(CountNot(run.paints[0].screen, DESKTOP), 0);
    for (size_t i = 1; i < run.paints.size(); ++i) {
        EXPECT_EQ(run.paints[i].atMs, 50 * i) << "paint " << i;  // 'X' changed nothing
        EXPECT_FALSE(run.paints[i].waiting);
    }
    // The first tick's frame: every star and both lens dots lit.
    EXPECT_GT(CountNot(run.paints[1].screen, DESKTOP), 3000);
    EXPECT_EQ(run.paints[1].lensA.x, 160 + 256);
    // Everything is released.
    EXPECT_EQ(stars, nullptr);
    EXPECT_EQ(currentImages, nullptr);
    EXPECT_EQ(previousImages, nullptr);
}

TEST(Program, FieldComesFromTheCalendarSecondAndTheScreen) {
    static std::vector<Star> seen;
    seen.clear();
    MemoryStart(Screen(500, 300));
    MemorySetPaintObserver([] {
        if (stars != nullptr && seen.empty()) seen.assign(stars, stars + STAR_COUNT);
    });
    MemoryTypeCharacterAt(60, 27);
    EXPECT_EQ(MemoryRunProgram(SW_SHOWDEFAULT), 0);  // Esc closes too
    MemoryStop();

    SeedRandom(SEED);
    screenWidth = 500;
    screenHeight = 300;
    const std::vector<Star> expected(STAR_COUNT);
    ASSERT_EQ(seen.size(), expected.size());
    for (int i = 0; i < STAR_COUNT; ++i) {
        ASSERT_EQ(seen[i].x, expected[i].x);
        ASSERT_EQ(seen[i].y, expected[i].y);
        ASSERT_EQ(seen[i].brightness, expected[i].brightness);
    }
}

TEST(Program, CloseFromOutsideEndsWithZero) {
    MemoryStart(Screen(64, 48));
    int paints = 0;
    MemorySetPaintObserver([&paints] {
        if (++paints == 3) MemoryRequestClose(nullptr);  // the window manager's close
    });
    EXPECT_EQ(MemoryRunProgram(SW_SHOWDEFAULT), 0);
    EXPECT_EQ(paints, 3);
    MemoryStop();
}

TEST(Program, FramesDoNotDependOnWhereTheTickCountStarts) {
    // Started 75 ms before the tick count wraps, the program sees dwTime
    // jump from 0xFFFFFFE7 to 25: the frames are those of any other start.
    const ProgramRun wrapped = RunProgram(Screen(300, 200, 0x100000000ull - 75), [] {
        MemoryTypeCharacterAt(0x100000000ull - 75 + 420, 'x');
    });
    const ProgramRun plain = RunProgram(Screen(300, 200), [] { MemoryTypeCharacterAt(420, 'x'); });
    ASSERT_EQ(wrapped.paints.size(), 9u);
    ASSERT_EQ(plain.paints.size(), wrapped.paints.size());
    for (size_t i = 0; i < plain.paints.size(); ++i) {
        EXPECT_EQ(wrapped.paints[i].lensA.x, plain.paints[i].lensA.x) << "paint " << i;
        EXPECT_TRUE(wrapped.paints[i].screen == plain.paints[i].screen) << "paint " << i;
    }
    EXPECT_NE(plain.paints[8].lensA.x, plain.paints[1].lensA.x);  // the lenses did move
}

// The settings a host gives before start: the timer at the chosen interval,
// and arrays for the chosen number of stars, the first of the same field.
TEST(Program, TakesTheIntervalAndTheStarCountItIsGiven) {
    static std::vector<Star> field;
    field.clear();
    MemoryStart(Screen(500, 300));
    MemorySetPaintObserver([] {
        if (stars != nullptr && field.empty()) field.assign(stars, stars + STAR_COUNT);
    });
    MemoryTypeCharacterAt(60, 27);
    ASSERT_EQ(MemoryRunProgram(SW_SHOWDEFAULT), 0);
    MemoryStop();
    for (const int count : {1, 37, MAX_STAR_COUNT}) {
        SCOPED_TRACE(count);
        starCount = count;
        timerPeriodMs = 100;
        static std::vector<Star> seen;
        seen.clear();
        MemoryStart(Screen(500, 300));
        std::vector<uint64_t> paintTimes;
        int lit = 0;
        MemorySetPaintObserver([&] {
            paintTimes.push_back(MemoryNowMs());
            if (stars != nullptr && seen.empty()) seen.assign(stars, stars + starCount);
            if (paintTimes.size() == 2)
                lit = CountNot(
                    std::vector<uint32_t>(MemoryScreenPixels(), MemoryScreenPixels() + 500 * 300),
                    DESKTOP);
        });
        MemoryTypeCharacterAt(350, 'x');
        EXPECT_EQ(MemoryRunProgram(SW_SHOWDEFAULT), 0);
        MemoryStop();
        starCount = STAR_COUNT;
        timerPeriodMs = TIMER_PERIOD_MS;
        EXPECT_EQ(paintTimes, (std::vector<uint64_t>{0, 100, 200, 300}));
        ASSERT_EQ(seen.size(), static_cast<size_t>(count));
        for (size_t i = 0; i < seen.size() && i < field.size(); ++i) {
            ASSERT_EQ(seen[i].x, field[i].x) << "star " << i;
            ASSERT_EQ(seen[i].y, field[i].y) << "star " << i;
            ASSERT_EQ(seen[i].brightness, field[i].brightness) << "star " << i;
        }
        // Every star and both lens dots, a few sharing a pixel.
        EXPECT_LE(lit, count + 2);
        EXPECT_GE(lit, count < 100 ? count : 100000 * 6 / 10);
    }
}

// A preview pane's field: the full screen's density of stars on the
// pane's area, rounded, at least 200, never more than the stars asked
// for; a pane as large as its monitor, or one on no known monitor, keeps
// them all.
TEST(Program, APreviewsStarsAreTheScreensForItsArea) {
    struct Pane {
        int stars;
        uint64_t window, monitor;
        int shown;
    };
    const Pane panes[] = {
        {4028, 480 * 300, 1920 * 1080, 280},     // 279.7
        {4028, 800 * 600, 1024 * 768, 2458},     // 2458.496
        {4028, 1920 * 1080, 1920 * 1080, 4028},  // a whole monitor
        {4028, 3840 * 1080, 1920 * 1080, 4028},  // a root window over two
        {4028, 480 * 300, 0, 4028},              // no monitor known
        {4028, 10 * 10, 1920 * 1080, 200},       // the fewest
        {50, 10 * 10, 1920 * 1080, 50},          // never more than asked
        {100000, 480 * 300, 7680 * 4320, 434},
    };
    for (const Pane& p : panes) {
        EXPECT_EQ(StarsInMiniature(p.stars, p.window, p.monitor), p.shown)
            << p.stars << " stars, " << p.window << " of " << p.monitor;
    }
}

TEST(Program, RefusesAScreenWithoutPixels) {
    struct Size {
        int width, height;
    };
    for (const Size s : {Size{0, 768}, Size{1024, 0}, Size{-5, 10}}) {
        MemoryScreenSettings settings = Screen(s.width, s.height);
        const ProgramRun run = RunProgram(settings, [] {});
        EXPECT_EQ(run.exitCode, 1) << s.width << " x " << s.height;
        EXPECT_TRUE(run.paints.empty());
        EXPECT_EQ(stars, nullptr);
    }
}

TEST(Program, FailsWithOneWhenTheWindowCannotBeCreated) {
    const ProgramRun run = RunProgram(Screen(64, 48), [] { MemoryFailNextWindowCreation(); });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.paints.empty());
    EXPECT_EQ(stars, nullptr);
    EXPECT_EQ(previousImages, nullptr);
}

TEST(Program, ReleasesWhatItTookWhenAnArrayCannotBeAllocated) {
    // The star field, both image buffers and the renderer's list.
    for (int failing = 1; failing <= 4; ++failing) {
        nothrowArrayAllocations = 0;
        failNothrowArrayAllocation = failing;
        const ProgramRun run = RunProgram(Screen(64, 48), [] {});
        failNothrowArrayAllocation = 0;
        EXPECT_EQ(run.exitCode, 1) << "allocation " << failing;
        EXPECT_EQ(nothrowArrayAllocations, failing);
        // Only the background paint of the new window; no star is drawn.
        ASSERT_EQ(run.paints.size(), 1u);
        EXPECT_EQ(CountNot(run.paints[0].screen, DESKTOP), 0);
        EXPECT_EQ(stars, nullptr);
        EXPECT_EQ(previousImages, nullptr);
        EXPECT_EQ(currentImages, nullptr);
    }
}

TEST(Program, RegistersItsClassAndCreatesItsWindowAsWin32ProgramsDo) {
    MemoryStart(Screen(640, 400));
    MemoryTypeCharacterAt(60, 'x');
    EXPECT_EQ(MemoryRunProgram(SW_SHOWDEFAULT), 0);

    ASSERT_EQ(MemoryClassesOfWindows().size(), 1u);
    const ClassRegistration& c = MemoryClassesOfWindows()[0];
    ASSERT_EQ(MemoryWindowCreations().size(), 1u);
    const WindowCreationCall& w = MemoryWindowCreations()[0];
    EXPECT_EQ(c.className, "ORVELIX");
    EXPECT_EQ(c.record.cbSize, sizeof(WNDCLASSEXA));
    EXPECT_EQ(c.record.style, CS_HREDRAW | CS_VREDRAW);
    EXPECT_EQ(c.record.lpfnWndProc, &WindowProc);
    EXPECT_EQ(c.record.cbClsExtra, 0);
    EXPECT_EQ(c.record.cbWndExtra, 0);
    EXPECT_NE(c.record.hInstance, nullptr);
    EXPECT_EQ(c.record.hInstance, w.instance);  // the instance WinMain was given
    EXPECT_EQ(c.record.hIcon, nullptr);
    EXPECT_EQ(c.record.hIconSm, nullptr);
    EXPECT_NE(c.record.hCursor, nullptr);
    EXPECT_EQ(c.record.hCursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(c.record.hbrBackground, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(2)));
    EXPECT_EQ(c.record.lpszMenuName, nullptr);

    EXPECT_EQ(w.exStyle, 0u);
    EXPECT_EQ(w.className, "ORVELIX");
    EXPECT_EQ(w.title, "");
    EXPECT_EQ(w.style, WS_POPUP);
    EXPECT_EQ(w.x, 0);
    EXPECT_EQ(w.y, 0);
    EXPECT_EQ(w.width, 640);
    EXPECT_EQ(w.height, 400);
    EXPECT_EQ(w.parent, nullptr);
    EXPECT_EQ(w.menu, nullptr);
    EXPECT_EQ(w.param, nullptr);
    MemoryStop();
}

// A new screen size closes the program and the host starts it again; a
// stop, from the window system or the host, ends it for good.
TEST(Program, StartsAgainAfterANewScreenSizeUnlessToldToStop) {
    struct Case {
        const char* what;
        bool stopAfterRestart;  // the window system hears of a stop too
        bool hostStopped;       // the host was told to stop
        size_t runs;
    };
    const Case cases[] = {
        {"a new size", false, false, 2},
        {"a new size, then a stop", true, false, 1},
        {"a new size while the host stops", false, true, 1},
    };
    static bool hostStopped = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hostStopped = c.hostStopped;
        MemoryStart(Screen(64, 48));
        static int paints;
        static const Case* current;
        paints = 0;
        current = &c;
        MemorySetPaintObserver([] {
            ++paints;
            if (paints == 3) {
                window_system::QueueRestart();
                if (current->stopAfterRestart) window_system::QueueStop();
            }
            if (paints == 6) MemoryTypeCharacter('x');  // the second run's own end
        });
        const int exitCode = MemoryRunProgramOnEveryScreen([] { return hostStopped; });
        EXPECT_EQ(exitCode, 0);
        // Each run creates the program's window once.
        EXPECT_EQ(MemoryWindowCreations().size(), c.runs);
        EXPECT_EQ(paints, c.runs == 2 ? 6 : 3);
        EXPECT_EQ(stars, nullptr);
        MemoryStop();
    }
}

// At a pixel size that does not divide the screen, the full-screen window
// is shown ending at the screen's edge, not past it: the last blocks are
// cut there.
TEST(Program, AtAnyPixelSizeTheFullScreenWindowEndsAtTheScreensEdge) {
    struct Case {
        int width, height, pixelSize;
    };
    for (const Case& c :
         {Case{2560, 1600, 3}, Case{1366, 768, 5}, Case{7, 5, 8}, Case{64, 48, 2}}) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " at " << c.pixelSize);
        MemoryStart(Screen(c.width, c.height));
        MemoryTypeCharacterAt(120, 'x');
        Settings settings;
        settings.value[SETTING_PIXEL_SIZE] = static_cast<uint64_t>(c.pixelSize);
        EXPECT_EQ(MemoryRunProgramWithSettings(settings), 0);
        ASSERT_EQ(MemoryWindowCreations().size(), 1u);
        const WindowCreationCall& shown = MemoryWindowCreations()[0];
        EXPECT_EQ(shown.x, 0);
        EXPECT_EQ(shown.y, 0);
        EXPECT_EQ(shown.width, c.width);
        EXPECT_EQ(shown.height, c.height);
        MemoryStop();
    }
    ApplySettings(Settings());
}

namespace {

// A window system that shows a fill of the whole window by its own means
// and only marks the surface's tiles unfilled, as the X11 one does; after
// its fifth paint the system uncovers part of the window, which the program
// erases and paints again. `marking` off, it takes no fill: the same run
// with every pixel written.
class MarksFills final : public window_system::ForwardingBackend {
  public:
    MarksFills(window_system::Backend& inner, bool marking)
        : ForwardingBackend(inner), marking_(marking) {}

    window_system::Surface SurfaceOf(const window_system::WindowView& view) override {
        window_system::Surface s = inner().SurfaceOf(view);
        if (!tiles.marks.empty()) s.unfilled = &tiles;
        return s;
    }
    bool TakeBackgroundFill(const window_system::WindowView& view, const RECT& area,
                            COLORREF colour) override {
        const window_system::Surface s = inner().SurfaceOf(view);
        if (!marking_ || area.left > 0 || area.top > 0 || area.right < s.width ||
            area.bottom < s.height)
            return false;
        tiles.MarkAll(s.width, s.height, window_system::ToPixel(colour));
        ++taken;
        return true;
    }
    void PaintEnded(const window_system::WindowView& view, const RECT* changed,
                    int count) override {
        inner().PaintEnded(view, changed, count);
        if (++paints == 5) window_system::InvalidateFromSystem(view.hwnd, RECT{5, 3, 37, 20}, true);
    }

    window_system::UnfilledTiles tiles;
    int taken = 0;
    int paints = 0;

  private:
    bool marking_;
};

// Tiles left unfilled end in exactly the pixels written ones do, at pixel
// sizes 1 and 3, through an erase of part of the window that cuts tiles:
// only what was drawn over is ever written, and the rest takes the colour
// once read.
}  // namespace

TEST(Program, TilesLeftUnfilledEndInTheSamePixels) {
    constexpr int WIDTH = 643, HEIGHT = 361;
    for (const int size : {1, 3}) {
        SCOPED_TRACE("pixel size " + std::to_string(size));
        std::vector<uint32_t> screens[2];
        int zeros[2] = {0, 0};
        for (const bool marking : {false, true}) {
            MemoryScreenSettings screenSettings;
            screenSettings.width = WIDTH;
            screenSettings.height = HEIGHT;
            const std::unique_ptr<MemoryWindowSystem> memory =
                MakeMemoryWindowSystem(screenSettings);
            memory->TypeCharacterAt(1500, 'x');
            MarksFills backend(*memory, marking);
            Settings settings;
            settings.value[SETTING_PIXEL_SIZE] = static_cast<uint64_t>(size);
            settings.given[SETTING_PIXEL_SIZE] = true;
            settings.value[SETTING_BACKGROUND] = 0x204080;
            settings.given[SETTING_BACKGROUND] = true;
            settings.value[SETTING_STARS] = 300;
            settings.value[SETTING_PERIOD] = 2000;
            EXPECT_EQ(RunWithSettings(backend, settings), 0);
            EXPECT_GT(backend.paints, 20);
            const uint32_t* pixels = memory->ScreenPixels();
            std::vector<uint32_t>& shown = screens[marking];
            shown.assign(pixels, pixels + WIDTH * HEIGHT);
            zeros[marking] = static_cast<int>(std::count(shown.begin(), shown.end(), 0u));
            if (marking) {
                EXPECT_EQ(backend.taken, 1);
                // What a reader of the surface does first.
                window_system::Surface whole{const_cast<uint32_t*>(pixels), WIDTH, WIDTH, HEIGHT};
                whole.unfilled = &backend.tiles;
                window_system::FillUnfilled(whole, RECT{0, 0, WIDTH, HEIGHT});
                shown.assign(pixels, pixels + WIDTH * HEIGHT);
            }
        }
        EXPECT_EQ(zeros[0], 0);
        EXPECT_GT(zeros[1], WIDTH * HEIGHT / 4) << "the fill was written after all";
        EXPECT_EQ(std::count(screens[1].begin(), screens[1].end(), 0x204080u),
                  std::count(screens[0].begin(), screens[0].end(), 0x204080u));
        EXPECT_TRUE(screens[0] == screens[1]) << "the pixels differ";
    }
    ApplySettings(Settings());
}
