#include "display/renderer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "display/frame_clock.h"
#include "display/settings.h"
#include "tests/test_window.h"

namespace {

constexpr COLORREF BLACK = 0;

class RendererTest : public AnimationWindowTest {
  protected:
    // A 40 x 30 screen where every entry of both buffers sits at the
    // off-screen pixel (-5, -5), as if drawn there already, so a test moves
    // only the entries it names.
    void SetUp() override {
        StartAnimation(40, 30, RGB(0, 0, 128));
        waitingForFirstTick = false;
        for (int i = 0; i < IMAGE_COUNT; ++i) {
            previousImages[i] = ImagePoint{-5, -5, 200};
            currentImages[i] = ImagePoint{-5, -5, 200};
        }
        MemoryRecordPaints(true);
    }

    // Puts entry `i` at (x, y) on the screen and in both buffers, as a dot
    // that was drawn and has not moved.
    void Place(int i, int32_t x, int32_t y, int32_t brightness) {
        Move(i, x, y, brightness);
        Repaint();
        currentImages[i] = previousImages[i];
        MemoryClearPaintRecords();
    }
    // The next frame moves entry `i` to (x, y).
    void Move(int i, int32_t x, int32_t y, int32_t brightness) {
        currentImages[i] = ImagePoint{x, y, brightness};
    }
    const std::vector<PixelOperation>& LastPaint() { return MemoryPaintRecords().back().pixels; }
};

}  // namespace

TEST_F(RendererTest, ErasesEveryMovedEntryBeforeDrawingAny) {
    Place(3, 1, 1, 200);
    Place(9000, 2, 2, 210);
    Move(3, 4, 4, 200);
    Move(9000, 5, 5, 210);
    Repaint();
    const std::vector<PixelOperation> expected = {{1, 1, BLACK, true},
                                                  {2, 2, BLACK, true},
                                                  {4, 4, GreyOf(200), true},
                                                  {5, 5, GreyOf(210), true}};
    const auto& ops = LastPaint();
    ASSERT_EQ(ops.size(), expected.size());
    for (size_t k = 0; k < ops.size(); ++k) {
        EXPECT_EQ(ops[k].x, expected[k].x);
        EXPECT_EQ(ops[k].y, expected[k].y);
        EXPECT_EQ(ops[k].colour, expected[k].colour);
    }
    EXPECT_EQ(MemoryScreenColour(1, 1), BLACK);
    EXPECT_EQ(MemoryScreenColour(4, 4), RGB(200, 200, 200));
}

TEST_F(RendererTest, AnEntryThatKeepsItsPlaceCostsNothing) {
    Place(7, 10, 10, 255);
    Place(8, 11, 10, 255);
    Move(7, 10, 10, 192);  // same place, new brightness: still unchanged
    Repaint();
    EXPECT_TRUE(LastPaint().empty());
    EXPECT_EQ(MemoryScreenColour(10, 10), RGB(255, 255, 255));
}

TEST_F(RendererTest, HighestIndexWinsASharedPixel) {
    Move(100, 6, 6, 192);
    Move(5000, 6, 6, 255);
    Move(12083, 6, 6, 220);
    Repaint();
    EXPECT_EQ(MemoryScreenColour(6, 6), RGB(220, 220, 220));
}

TEST_F(RendererTest, ALeftPixelStaysBlackUnderAnUnmovedDot) {
    Place(1, 8, 8, 230);
    Place(2, 8, 8, 240);  // drawn last, on the same pixel
    Move(1, 9, 9, 230);
    Repaint();
    EXPECT_EQ(MemoryScreenColour(8, 8), BLACK);  // entry 2 did not move
    EXPECT_EQ(MemoryScreenColour(9, 9), RGB(230, 230, 230));
}

TEST_F(RendererTest, ADotMovingOntoAPixelJustLeftStaysLit) {
    Place(20, 12, 3, 240);
    Place(10, 13, 3, 200);
    Move(20, 14, 3, 240);
    Move(10, 12, 3, 200);  // onto the pixel entry 20 leaves, with a lower index
    Repaint();
    EXPECT_EQ(MemoryScreenColour(12, 3), RGB(200, 200, 200));
    EXPECT_EQ(MemoryScreenColour(13, 3), BLACK);
}

TEST_F(RendererTest, ErasingIsBlackWhateverTheBackground) {
    EXPECT_EQ(MemoryScreenColour(20, 20), RGB(0, 0, 128));
    Place(0, 20, 20, 200);
    Move(0, 21, 20, 200);
    Repaint();
    EXPECT_EQ(MemoryScreenColour(20, 20), BLACK);
    EXPECT_EQ(MemoryScreenColour(22, 20), RGB(0, 0, 128));
}

// A background chosen in the settings is what a left pixel takes; with
// none chosen the erasure is black again.
TEST_F(RendererTest, AChosenBackgroundIsWhatALeftPixelTakes) {
    Settings chosen;
    ReadSetting(SETTINGS[SETTING_BACKGROUND], ON_DESKTOP, "102030", chosen);
    ApplySettings(chosen);
    Place(0, 20, 20, 200);
    Move(0, 21, 20, 200);
    Repaint();
    EXPECT_EQ(MemoryScreenColour(20, 20), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(MemoryScreenColour(21, 20), RGB(200, 200, 200));
    ApplySettings(Settings());
    Move(0, 22, 20, 200);
    Repaint();
    EXPECT_EQ(MemoryScreenColour(21, 20), BLACK);
}

TEST_F(RendererTest, OffScreenPositionsCountAsDrawn) {
    Move(4, 40, 0, 200);  // one past the right edge
    Move(5, -1, 10, 200);
    Repaint();
    ASSERT_EQ(LastPaint().size(), 3u);  // one erasure at (-5, -5) for both, two draws
    for (const PixelOperation& op : LastPaint()) EXPECT_FALSE(op.drawn);
    EXPECT_EQ(previousImages[4].x, 40);  // recorded as on the screen
    Move(4, 40, 0, 200);                 // the next frame keeps both places
    Move(5, -1, 10, 200);
    Repaint();
    EXPECT_TRUE(LastPaint().empty());
}

TEST_F(RendererTest, PaintWithoutATickRunsBothPassesAndSwaps) {
    Place(0, 3, 3, 200);
    Move(0, 4, 3, 200);
    ImagePoint* const before = currentImages;
    Repaint();
    EXPECT_EQ(previousImages, before);
    // A paint caused by the window system, with no tick between: the stale
    // frame in currentImages goes back on the screen.
    MemoryExpose(hwnd, RECT{0, 0, 40, 30});
    MemoryClearPaintRecords();
    PumpOnePaint();
    EXPECT_EQ(LastPaint().size(), 2u);
    EXPECT_EQ(MemoryScreenColour(3, 3), RGB(200, 200, 200));
    EXPECT_EQ(MemoryScreenColour(4, 3), BLACK);
}

TEST_F(RendererTest, PixelsOutsideTheRepaintedRegionAreUntouched) {
    Place(0, 30, 25, 200);
    Move(0, 2, 2, 200);
    // The system repaints only the top-left corner: the erasure at (30, 25)
    // falls outside it and changes nothing, the draw at (2, 2) lands.
    MemoryExpose(hwnd, RECT{0, 0, 10, 10});
    PumpOnePaint();
    EXPECT_EQ(MemoryScreenColour(30, 25), RGB(200, 200, 200));
    EXPECT_EQ(MemoryScreenColour(2, 2), RGB(200, 200, 200));
    EXPECT_EQ(MemoryScreenColour(5, 5), RGB(0, 0, 128));
    EXPECT_EQ(previousImages[0].x, 2);
}

using FirstFrameTest = AnimationWindowTest;

TEST_F(FirstFrameTest, PaintBeforeTheFirstTickDrawsNothing) {
    StartAnimation(64, 48, RGB(10, 20, 30));
    MemoryRecordPaints(true);
    ImagePoint* const current = currentImages;
    ImagePoint* const previous = previousImages;
    currentImages[0] = ImagePoint{1, 1, 255};
    previousImages[0] = ImagePoint{2, 2, 255};
    Repaint();
    ASSERT_EQ(MemoryPaintRecords().size(), 1u);
    EXPECT_TRUE(MemoryPaintRecords()[0].pixels.empty());
    EXPECT_EQ(currentImages, current);
    EXPECT_EQ(previousImages, previous);
    EXPECT_EQ(MemoryScreenColour(1, 1), RGB(10, 20, 30));
}

TEST_F(FirstFrameTest, FirstPaintAfterTheFirstTickDrawsEveryImagePoint) {
    StartAnimation(1024, 768, 0, 1766400000u);
    MemoryRecordPaints(true);
    OnTimerTick(hwnd, WM_TIMER, 1, 5000);
    PumpOnePaint();
    const auto& ops = MemoryPaintRecords().back().pixels;
    // Every erasure targets the absent mark, off the screen: one call.
    ASSERT_GE(ops.size(), 1u);
    EXPECT_EQ(ops[0].x, -1);
    EXPECT_EQ(ops[0].y, -1);
    EXPECT_FALSE(ops[0].drawn);
    // Then the draws in index order, one for each run of entries on a pixel,
    // with the grey of the run's last entry.
    size_t next = 1;
    for (int i = 0; i < IMAGE_COUNT; ++i) {
        const ImagePoint& p = previousImages[i];
        if (i + 1 < IMAGE_COUNT && previousImages[i + 1].x == p.x && previousImages[i + 1].y == p.y)
            continue;
        ASSERT_LT(next, ops.size());
        ASSERT_EQ(ops[next].x, p.x) << "entry " << i;
        ASSERT_EQ(ops[next].y, p.y) << "entry " << i;
        ASSERT_EQ(ops[next].colour, GreyOf(p.brightness)) << "entry " << i;
        ++next;
    }
    EXPECT_EQ(next, ops.size());
    // The lens dots: nearly every secondary image of lens A sits within a
    // pixel or two of it, so the runs save most of the calls.
    int nearLensA = 0;
    for (int i = STAR_COUNT; i < 2 * STAR_COUNT; ++i)  // lens A's secondaries
        nearLensA +=
            std::abs(previousImages[i].x - 768) <= 2 && std::abs(previousImages[i].y - 443) <= 2;
    EXPECT_GT(nearLensA, STAR_COUNT * 9 / 10);
    EXPECT_LT(ops.size(), static_cast<size_t>(IMAGE_COUNT) / 2);
}

TEST_F(RendererTest, ARunOfMovesOntoOnePixelIsOneCall) {
    Place(301, 12, 12, 250);
    // Three entries in a row onto one pixel: one draw, in the last one's grey.
    Move(100, 6, 6, 192);
    Move(101, 6, 6, 255);
    Move(102, 6, 6, 220);
    // Two entries on one pixel with another call between them: both drawn.
    Move(200, 9, 9, 200);
    Move(201, 10, 9, 200);
    Move(202, 9, 9, 230);
    // The next entry is on the same pixel but did not move: this one's draw
    // is the only one there.
    Move(300, 12, 12, 210);
    Repaint();
    struct Call {
        int x, y;
        COLORREF colour;
    };
    // One erasure for each run of neighbours leaving (-5, -5): 100 to 102,
    // 200 to 202, and 300, whose neighbour 301 was placed elsewhere. Then
    // the draws of 100 to 102 as one, of 200, 201 and 202, and of 300.
    const Call expected[] = {
        {-5, -5, BLACK},     {-5, -5, BLACK},      {-5, -5, BLACK},     {6, 6, GreyOf(220)},
        {9, 9, GreyOf(200)}, {10, 9, GreyOf(200)}, {9, 9, GreyOf(230)}, {12, 12, GreyOf(210)},
    };
    const auto& ops = LastPaint();
    ASSERT_EQ(ops.size(), std::size(expected));
    for (size_t k = 0; k < ops.size(); ++k) {
        EXPECT_EQ(ops[k].x, expected[k].x) << "call " << k;
        EXPECT_EQ(ops[k].y, expected[k].y) << "call " << k;
        EXPECT_EQ(ops[k].colour, expected[k].colour) << "call " << k;
    }
    EXPECT_EQ(MemoryScreenColour(6, 6), RGB(220, 220, 220));
    EXPECT_EQ(MemoryScreenColour(9, 9), RGB(230, 230, 230));
    EXPECT_EQ(MemoryScreenColour(12, 12), RGB(210, 210, 210));
}

namespace {

// The two passes exactly as described: every moved entry's old pixel set to
// black, then every moved entry's new pixel set to its grey, one call each.
void PaintModel(std::vector<COLORREF>& model, int width, int height) {
    auto set = [&](const ImagePoint& p, COLORREF colour) {
        if (p.x >= 0 && p.x < width && p.y >= 0 && p.y < height)
            model[static_cast<size_t>(p.y) * width + p.x] = colour;
    };
    auto moved = [](int i) {
        return previousImages[i].x != currentImages[i].x ||
               previousImages[i].y != currentImages[i].y;
    };
    for (int i = 0; i < IMAGE_COUNT; ++i)
        if (moved(i)) set(previousImages[i], BLACK);
    for (int i = 0; i < IMAGE_COUNT; ++i)
        if (moved(i)) set(currentImages[i], GreyOf(currentImages[i].brightness));
}

}  // namespace

TEST_F(FirstFrameTest, EveryFrameLeavesThePixelsOfOneCallPerMovedEntry) {
    // A small screen, where both lenses cross most of it and their dots
    // meet: a run merged wrongly shows within a few frames.
    constexpr int WIDTH = 200, HEIGHT = 150;
    StartAnimation(WIDTH, HEIGHT, RGB(0, 0, 128), 1766400000u);
    std::vector<COLORREF> model(WIDTH * HEIGHT);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) model[y * WIDTH + x] = MemoryScreenColour(x, y);
    int differing = 0;
    for (DWORD tick = 1000; tick <= 1000 + 50 * 300 && differing == 0; tick += 50) {
        OnTimerTick(hwnd, WM_TIMER, 1, tick);
        PaintModel(model, WIDTH, HEIGHT);
        PumpOnePaint();
        for (int y = 0; y < HEIGHT; ++y)
            for (int x = 0; x < WIDTH; ++x)
                if (MemoryScreenColour(x, y) != model[y * WIDTH + x] && ++differing <= 3)
                    ADD_FAILURE() << "tick " << tick << ": pixel (" << x << ", " << y << ")";
    }
    EXPECT_EQ(differing, 0);
}
