#include <gtest/gtest.h>

#include <vector>

#include "tests/memory_screen.h"

namespace {

constexpr UINT WM_USER_TEST = 0x0400;

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
};
std::vector<Seen> seen;
std::vector<DWORD> timerTimes;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.push_back(Seen{hwnd, message, wParam});
    if (message == WM_DESTROY) PostQuitMessage(7);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void CALLBACK RecordTimer(HWND, UINT, UINT_PTR, DWORD dwTime) {
    timerTimes.push_back(dwTime);
}

class MemoryWindowSystemTest : public ::testing::Test {
  protected:
    void Start(MemoryScreenSettings settings = {}) {
        settings.width = 64;
        settings.height = 48;
        MemoryStart(settings);
        seen.clear();
        timerTimes.clear();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = RecordingProc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BACKGROUND + 1));
        wc.lpszClassName = "Recorder";
        ASSERT_NE(RegisterClassExA(&wc), 0);
    }
    HWND Create(int x = 0, int y = 0, int w = 64, int h = 48) {
        return CreateWindowExA(0, "RECORDER", "", WS_POPUP, x, y, w, h, nullptr, nullptr, nullptr,
                               nullptr);
    }
    void TearDown() override { MemoryStop(); }

    MSG Next() {
        MSG msg{};
        last = GetMessageA(&msg, nullptr, 0, 0);
        return msg;
    }
    BOOL last = TRUE;
};

TEST_F(MemoryWindowSystemTest, MessagesComeInWin32Order) {
    Start();
    HWND hwnd = Create();
    ShowWindow(hwnd, SW_SHOWDEFAULT);  // a paint is now pending
    SetTimer(hwnd, 1, 50, nullptr);
    MemoryAdvanceClock(100);  // and the timer is due
    PostQuitMessage(3);
    MemoryTypeCharacter('a');
    PostMessageA(hwnd, WM_USER_TEST, 11, 0);
    PostMessageA(hwnd, WM_USER_TEST, 12, 0);

    EXPECT_EQ(Next().wParam, 11u);
    EXPECT_EQ(Next().wParam, 12u);
    MSG key = Next();
    EXPECT_EQ(key.message, WM_KEYDOWN);
    TranslateMessage(&key);
    MSG character = Next();
    EXPECT_EQ(character.message, WM_CHAR);
    EXPECT_EQ(character.wParam, static_cast<WPARAM>('a'));
    MSG quit = Next();
    EXPECT_EQ(last, FALSE);
    EXPECT_EQ(quit.message, WM_QUIT);
    EXPECT_EQ(quit.wParam, 3u);
    EXPECT_EQ(Next().message, WM_PAINT);
    DispatchMessageA(&character);  // nothing validated the window yet
    MSG paint = Next();
    EXPECT_EQ(paint.message, WM_PAINT);
    DispatchMessageA(&paint);  // DefWindowProcA validates it
    EXPECT_EQ(Next().message, WM_TIMER);
}

TEST_F(MemoryWindowSystemTest, TimersRunOnTheVirtualClockAndWrapTheTickCount) {
    MemoryScreenSettings settings;
    settings.startMs = 0x100000000ull - 30;
    Start(settings);
    HWND hwnd = Create();
    EXPECT_EQ(SetTimer(hwnd, 1, 50, RecordTimer), 1u);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFE2u);

    MSG tick = Next();  // nothing else waits: the clock jumps to the due time
    EXPECT_EQ(tick.message, WM_TIMER);
    EXPECT_EQ(tick.time, 20u);
    DispatchMessageA(&tick);
    ASSERT_EQ(timerTimes, std::vector<DWORD>{20u});

    MemoryAdvanceClock(500);  // a busy program: ten periods pass
    DispatchMessageA(&(tick = Next()));
    DispatchMessageA(&(tick = Next()));
    EXPECT_EQ(timerTimes, (std::vector<DWORD>{20u, 520u, 570u}));  // one late tick, no backlog

    EXPECT_TRUE(KillTimer(hwnd, 1));
    EXPECT_FALSE(KillTimer(hwnd, 1));
    SetTimer(hwnd, 2, 1, nullptr);  // raised to the 10 ms minimum
    EXPECT_EQ(Next().time, 580u);
}

// Ticks stay on the timer's schedule, its start plus whole periods, however
// late one of them comes: lateness never adds up.
TEST_F(MemoryWindowSystemTest, ALateTickKeepsTheTimersSchedule) {
    Start();
    HWND hwnd = Create();
    SetTimer(hwnd, 1, 50, nullptr);
    EXPECT_EQ(Next().time, 50u);
    MemoryAdvanceClock(70);  // busy until 120: the tick due at 100 comes late
    EXPECT_EQ(Next().time, 120u);
    EXPECT_EQ(Next().time, 150u);  // not 170
    MemoryAdvanceClock(137);       // busy until 287: those due at 200 and 250 are missed
    EXPECT_EQ(Next().time, 287u);  // one tick for both
    EXPECT_EQ(Next().time, 300u);
}

TEST_F(MemoryWindowSystemTest, TimerPeriodSettingOverridesWhatWasAsked) {
    MemoryScreenSettings settings;
    settings.timerPeriodMs = 1;
    Start(settings);
    HWND hwnd = Create();
    SetTimer(hwnd, 1, 50, nullptr);
    EXPECT_EQ(Next().time, 1u);
    EXPECT_EQ(Next().time, 2u);
}

TEST_F(MemoryWindowSystemTest, OnlyRequestedErasesFillWithTheDesktopColour) {
    MemoryScreenSettings settings;
    settings.desktopColour = RGB(1, 2, 3);
    Start(settings);
    HWND hwnd = Create(8, 8, 16, 16);
    EXPECT_EQ(MemoryScreenColour(8, 8), RGB(1, 2, 3));  // the desktop itself
    ShowWindow(hwnd, SW_SHOWDEFAULT);
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    EXPECT_FALSE(ps.fErase);  // erased by DefWindowProcA
    EXPECT_EQ(ps.rcPaint.right, 16);
    SetPixel(hdc, 0, 0, RGB(200, 200, 200));
    EndPaint(hwnd, &ps);
    EXPECT_EQ(MemoryScreenColour(8, 8), RGB(200, 200, 200));

    InvalidateRect(hwnd, nullptr, FALSE);
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    EXPECT_EQ(MemoryScreenColour(8, 8), RGB(200, 200, 200));  // not erased

    InvalidateRect(hwnd, nullptr, TRUE);
    InvalidateRect(hwnd, nullptr, FALSE);  // the pending erase stays
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    EXPECT_EQ(MemoryScreenColour(8, 8), RGB(1, 2, 3));
}

TEST_F(MemoryWindowSystemTest, UpdateWindowPaintsAtOnceOnlyWhenInvalid) {
    Start();
    HWND hwnd = Create();
    UpdateWindow(hwnd);          // hidden: no paint
    EXPECT_EQ(seen.size(), 1u);  // WM_CREATE
    ShowWindow(hwnd, SW_SHOWDEFAULT);
    UpdateWindow(hwnd);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].message, WM_PAINT);
    EXPECT_EQ(seen[2].message, WM_ERASEBKGND);  // sent from inside BeginPaint
    UpdateWindow(hwnd);                         // validated now: nothing
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(MemoryWindowSystemTest, SetPixelChangesOnlyTheWindowInsideThePaintRegion) {
    Start();
    HWND hwnd = Create(10, 10, 20, 20);
    ShowWindow(hwnd, SW_SHOWDEFAULT);
    UpdateWindow(hwnd);
    const COLORREF white = RGB(255, 255, 255);
    EXPECT_EQ(SetPixel(reinterpret_cast<HDC>(hwnd), 1, 1, white), CLR_INVALID);  // no paint open

    InvalidateRect(hwnd, nullptr, FALSE);
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    EXPECT_EQ(SetPixel(hdc, 0, 0, white), white);
    EXPECT_EQ(SetPixel(hdc, 19, 19, white), white);
    struct Outside {
        int x, y;
    };
    for (const Outside o : {Outside{-1, 0}, Outside{20, 0}, Outside{0, 20}, Outside{-11, -11},
                            Outside{INT32_MIN, INT32_MAX}})
        EXPECT_EQ(SetPixel(hdc, o.x, o.y, white), CLR_INVALID) << o.x << "," << o.y;
    EndPaint(hwnd, &ps);
    EXPECT_EQ(MemoryScreenColour(10, 10), white);
    EXPECT_EQ(MemoryScreenColour(29, 29), white);
    EXPECT_EQ(MemoryScreenColour(9, 10), 0u);
    EXPECT_EQ(MemoryScreenColour(30, 10), 0u);

    // A region away from the corner; coordinates far off it on either side
    // must not wrap into it.
    const COLORREF grey = RGB(200, 200, 200);
    const RECT part{5, 5, 8, 8};
    InvalidateRect(hwnd, &part, FALSE);
    hdc = BeginPaint(hwnd, &ps);
    EXPECT_EQ(SetPixel(hdc, 5, 5, grey), grey);
    EXPECT_EQ(SetPixel(hdc, 7, 7, grey), grey);
    for (const Outside o :
         {Outside{4, 5}, Outside{5, 8}, Outside{8, 7}, Outside{1, 1}, Outside{INT32_MIN, INT32_MIN},
          Outside{INT32_MAX, INT32_MAX}, Outside{INT32_MIN + 6, 6}})
        EXPECT_EQ(SetPixel(hdc, o.x, o.y, grey), CLR_INVALID) << o.x << "," << o.y;
    EndPaint(hwnd, &ps);
    EXPECT_EQ(MemoryScreenColour(15, 15), grey);
    EXPECT_EQ(MemoryScreenColour(17, 17), grey);
    EXPECT_EQ(MemoryScreenColour(11, 11), 0u);
    EXPECT_EQ(MemoryScreenColour(14, 15), 0u);
}

TEST_F(MemoryWindowSystemTest, TypedCharactersKeepTheirCase) {
    Start();
    HWND hwnd = Create();
    ShowWindow(hwnd, SW_SHOWDEFAULT);
    UpdateWindow(hwnd);
    struct Key {
        unsigned char typed;
        WPARAM virtualKey;
    };
    for (const Key k : {Key{'x', 'X'}, Key{'X', 'X'}, Key{27, VK_ESCAPE}, Key{'7', '7'}}) {
        MemoryTypeCharacter(k.typed);
        MSG down = Next();
        EXPECT_EQ(down.message, WM_KEYDOWN);
        EXPECT_EQ(down.wParam, k.virtualKey);
        EXPECT_EQ(down.hwnd, hwnd);
        TranslateMessage(&down);
        MSG character = Next();
        EXPECT_EQ(character.message, WM_CHAR);
        EXPECT_EQ(character.wParam, k.typed);
    }
}

TEST_F(MemoryWindowSystemTest, CloseDestroysTheWindowThroughDefWindowProc) {
    Start();
    HWND hwnd = Create();
    ShowWindow(hwnd, SW_SHOWDEFAULT);
    UpdateWindow(hwnd);
    SetTimer(hwnd, 1, 50, nullptr);
    MemoryRequestClose(hwnd);
    MSG close = Next();
    EXPECT_EQ(close.message, WM_CLOSE);
    seen.clear();
    DispatchMessageA(&close);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, WM_CLOSE);
    EXPECT_EQ(seen[1].message, WM_DESTROY);
    MSG quit = Next();
    EXPECT_EQ(last, FALSE);
    EXPECT_EQ(quit.wParam, 7u);
    EXPECT_FALSE(KillTimer(hwnd, 1));  // went with the window
    EXPECT_FALSE(PostMessageA(hwnd, WM_CLOSE, 0, 0));
    EXPECT_FALSE(DestroyWindow(hwnd));
}

TEST_F(MemoryWindowSystemTest, CreationFailsForUnknownClassesAndOnRequest) {
    Start();
    EXPECT_EQ(
        CreateWindowExA(0, "NOPE", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    MemoryFailNextWindowCreation();
    EXPECT_EQ(Create(), nullptr);
    EXPECT_NE(Create(), nullptr);  // only the next one fails

    WNDCLASSEXA again{};
    again.cbSize = sizeof(again);
    again.lpfnWndProc = RecordingProc;
    again.lpszClassName = "recorder";  // class names ignore case
    EXPECT_EQ(RegisterClassExA(&again), 0);
    again.lpszClassName = "Other";
    again.cbSize = 0;
    EXPECT_EQ(RegisterClassExA(&again), 0);
}

TEST_F(MemoryWindowSystemTest, IdleHandlerIsAskedWhenNothingCouldWakeTheProgram) {
    Start();
    HWND hwnd = Create();
    ShowWindow(hwnd, SW_SHOWDEFAULT);
    UpdateWindow(hwnd);
    int asked = 0;
    MemorySetIdleHandler([&] {
        ++asked;
        MemoryTypeCharacter('q');
    });
    EXPECT_EQ(Next().message, WM_KEYDOWN);
    EXPECT_EQ(asked, 1);
    MemoryTypeCharacterAt(MemoryNowMs() + 250, 'r');
    EXPECT_EQ(Next().message, WM_KEYDOWN);
    EXPECT_EQ(MemoryNowMs(), 250u);
    EXPECT_EQ(asked, 1);
}

TEST_F(MemoryWindowSystemTest, ReportsTheScreenSize) {
    Start();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 64);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 48);
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
}

}  // namespace

// The order a back end is promised: the background fill first, then rows of
// tiles from top to bottom, each one band whose runs go left to right
// without touching, so that the rows form a banded clip list.
TEST_F(MemoryWindowSystemTest, ChangedRectanglesComeAsTheFillThenBandedRowsOfTiles) {
    Start();
    HWND hwnd = Create(0, 0, 64, 48);
    ShowWindow(hwnd, SW_SHOWDEFAULT);
    // A new window is erased whole by its first paint.
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    struct Point {
        int x, y;
    };
    // Out of order, in the same tiles and in neighbouring ones.
    for (const Point p : {Point{40, 30}, Point{3, 30}, Point{63, 0}, Point{1, 1}, Point{9, 2},
                          Point{25, 30}, Point{24, 31}, Point{0, 47}, Point{60, 2}, Point{15, 2}})
        SetPixel(hdc, p.x, p.y, RGB(9, 9, 9));
    EndPaint(hwnd, &ps);
    const std::vector<RECT>& changed = MemoryLastPaintChanged();
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed[0].left, 0);  // the fill of the whole update region
    EXPECT_EQ(changed[0].top, 0);
    EXPECT_EQ(changed[0].right, 64);
    EXPECT_EQ(changed[0].bottom, 48);
    // Tiles 16 wide and 1 high: (63,0) alone in its row; (9,2) and (15,2) in
    // one tile, (60,2) a run of its own; (3,30), (25,30) and (40,30) in three
    // tiles side by side, one run; (24,31) and (0,47) alone.
    const std::vector<RECT> rows(changed.begin() + 1, changed.end());
    const std::vector<RECT> expected = {{48, 0, 64, 1}, {0, 1, 16, 2},   {0, 2, 16, 3},
                                        {48, 2, 64, 3}, {0, 30, 48, 31}, {16, 31, 32, 32},
                                        {0, 47, 16, 48}};
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].left, expected[i].left) << i;
        EXPECT_EQ(rows[i].top, expected[i].top) << i;
        EXPECT_EQ(rows[i].right, expected[i].right) << i;
        EXPECT_EQ(rows[i].bottom, expected[i].bottom) << i;
        if (i == 0) continue;
        const RECT& before = rows[i - 1];
        const bool sameBand = rows[i].top == before.top && rows[i].bottom == before.bottom;
        if (sameBand) {
            EXPECT_GT(rows[i].left, before.right) << "runs of a band touch or go back: " << i;
        } else {
            EXPECT_GE(rows[i].top, before.bottom) << "bands overlap: " << i;
        }
    }
    // The next paint reports its own tiles only: the marks went with the last.
    InvalidateRect(hwnd, nullptr, FALSE);
    hdc = BeginPaint(hwnd, &ps);
    SetPixel(hdc, 50, 10, RGB(9, 9, 9));
    SetPixel(hdc, 17, 10, RGB(9, 9, 9));
    EndPaint(hwnd, &ps);
    const std::vector<RECT>& next = MemoryLastPaintChanged();
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[0].left, 16);
    EXPECT_EQ(next[0].right, 32);
    EXPECT_EQ(next[1].left, 48);
    EXPECT_EQ(next[1].top, 10);
    EXPECT_EQ(next[1].right, 64);
    EXPECT_EQ(next[1].bottom, 11);
}
