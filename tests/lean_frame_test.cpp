// The benchmarks' lean reference draws the program's pixels and shows the
// program's areas: both run the same frames of one field, and after each
// the screens and the changed rectangles are compared.
#include "support/lean_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/frame_clock.h"
#include "tests/test_window.h"

// Found by the comparison of vectors, so beside LeanRect.
bool operator==(const LeanRect& a, const LeanRect& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

namespace {

struct Size {
    int width, height;
};

// What a screen showed after one frame, and the rectangles it handed over.
struct Frame {
    std::vector<uint32_t> pixels;
    std::vector<LeanRect> changed;
};

constexpr uint32_t SEED = 1766400000u;
constexpr int FRAMES = 240;  // more than two orbits at 50 ms

class LeanFrameTest : public AnimationWindowTest, public ::testing::WithParamInterface<Size> {
  protected:
    std::vector<Frame> ProgramFrames() {
        const Size size = GetParam();
        StartAnimation(size.width, size.height, 0, SEED);
        std::vector<Frame> frames;
        for (int k = 0; k < FRAMES; ++k) {
            OnTimerTick(hwnd, WM_TIMER, 1, 5000 + 50 * k);
            PumpOnePaint();
            Frame f;
            const uint32_t* p = MemoryScreenPixels();
            f.pixels.assign(p, p + static_cast<size_t>(size.width) * size.height);
            for (const RECT& r : MemoryLastPaintChanged())
                f.changed.push_back(LeanRect{static_cast<int>(r.left), static_cast<int>(r.top),
                                             static_cast<int>(r.right - r.left),
                                             static_cast<int>(r.bottom - r.top)});
            frames.push_back(f);
        }
        return frames;
    }

    static std::vector<Frame> LeanFrames() {
        const Size size = GetParam();
        std::vector<uint32_t> pixels(static_cast<size_t>(size.width) * size.height, 0);
        LeanScreen lean;
        LeanStart(lean, pixels.data(), size.width, size.width, size.height, SEED);
        std::vector<Frame> frames;
        for (int k = 0; k < FRAMES; ++k) {
            Frame f;
            LeanFrame(lean, static_cast<uint32_t>(50 * k));
            LeanTakeTouched(lean, f.changed);
            f.pixels = pixels;
            frames.push_back(f);
        }
        LeanStop(lean);
        return frames;
    }
};

TEST_P(LeanFrameTest, DrawsTheProgramsPixelsAndShowsItsAreas) {
    const std::vector<Frame> program = ProgramFrames();
    // The program's arrays are the lean reference's too: one at a time.
    TearDown();
    const std::vector<Frame> lean = LeanFrames();
    StartAnimation(8, 8);  // for the fixture's own tear-down
    ASSERT_EQ(program.size(), lean.size());
    size_t framesWithChanges = 0;
    for (size_t k = 0; k < program.size(); ++k) {
        ASSERT_TRUE(program[k].pixels == lean[k].pixels) << "frame " << k;
        ASSERT_TRUE(program[k].changed == lean[k].changed) << "frame " << k;
        if (!lean[k].changed.empty()) ++framesWithChanges;
    }
    // Lenses that stay on their pixels change nothing; most frames move them.
    EXPECT_GT(framesWithChanges, program.size() * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Screens, LeanFrameTest, ::testing::Values(Size{640, 480}, Size{637, 477}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
