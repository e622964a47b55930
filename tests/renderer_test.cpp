#include "display/renderer.h"

#include <gtest/gtest.h>

#include "display/frame_clock.h"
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

TEST_F(RendererTest, OffScreenPositionsCountAsDrawn) {
    Move(4, 40, 0, 200);  // one past the right edge
    Move(5, -1, 10, 200);
    Repaint();
    ASSERT_EQ(LastPaint().size(), 4u);  // two erasures at (-5, -5), two draws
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
    ASSERT_EQ(ops.size(), 2u * IMAGE_COUNT);
    for (int i = 0; i < IMAGE_COUNT; ++i) {
        // Every erasure targets the absent mark, off the screen.
        ASSERT_EQ(ops[i].x, -1);
        ASSERT_EQ(ops[i].y, -1);
        ASSERT_FALSE(ops[i].drawn);
        const PixelOperation& draw = ops[IMAGE_COUNT + i];
        ASSERT_EQ(draw.x, previousImages[i].x);
        ASSERT_EQ(draw.y, previousImages[i].y);
        ASSERT_EQ(draw.colour, GreyOf(previousImages[i].brightness));
    }
    // The lens dots: nearly every secondary image of lens A sits within a
    // pixel or two of it.
    int nearLensA = 0;
    for (int i = SECONDARY_A_BLOCK; i < SECONDARY_B_BLOCK; ++i)
        nearLensA +=
            std::abs(previousImages[i].x - 768) <= 2 && std::abs(previousImages[i].y - 443) <= 2;
    EXPECT_GT(nearLensA, STAR_COUNT * 9 / 10);
}
