/*
 * Measures how often the window is painted and draws the rate as a small bitmap label.
 * ShowFrameRate hands LayFrameRateLabel to the window system as its paint overlay; each call
 * counts as one frame, and once at least a second has passed the count becomes a new text.
 * MakeFrameRateLabel turns that text into pixels, which are kept in the one static Measure and
 * reused until the text or the scale changes.
 */
#include "hosts/common/frame_rate_label.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "platform/core/window_system.h"

namespace {

constexpr int GLYPH_WIDTH = 5;
constexpr int GLYPH_HEIGHT = FRAME_RATE_GLYPH_HEIGHT;
// A glyph and the column of space after it.
constexpr int ADVANCE = GLYPH_WIDTH + 1;
constexpr int PADDING = 2;
// The label is as wide as the longest text, "999.9 fps", so that a rate
// with fewer digits leaves nothing of a longer one behind.
constexpr int LONGEST_TEXT = 9;

struct Glyph {
    char character;
    // Rows from the top, the leftmost column in the highest of five bits.
    uint8_t rows[GLYPH_HEIGHT];
};

// clang-format off
const Glyph GLYPHS[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'f', {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}},
    {'p', {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}},
    {'s', {0x00, 0x00, 0x0F, 0x10, 0x0E, 0x01, 0x1E}},
};
// clang-format on

const Glyph* GlyphOf(char c) {
    for (const Glyph& g : GLYPHS)
        if (g.character == c) return &g;
    return nullptr;  // a space
}

struct Measure {
    uint64_t sinceMs = 0;
    int frames = -1;  // none counted yet
    bool shown = false;
    FrameRateLabel label;
    // 0 means that no picture fits the text yet; FrameRateScale returns at least 1, so 0 always
    // forces a new one.
    int labelScale = 0;
    std::string text;
    uint32_t paper = 0;
};
Measure measure;

}  // namespace

bool LayFrameRateLabel(const window_system::WindowView& window, uint64_t nowMs,
                       window_system::OverlayImage& image) {
    // The first call only starts the clock. Calls at 0, 20, 40 and so on to 1000 ms therefore
    // count 50 intervals, which is 50.0 fps.
    if (measure.frames < 0) {
        measure.sinceMs = nowMs;
        measure.frames = 0;
        return false;
    }
    ++measure.frames;
    // Unsigned, so `nowMs` must not run backwards: the difference would wrap to a huge span.
    const uint64_t elapsed = nowMs - measure.sinceMs;
    const int scale = FrameRateScale(window.height);
    if (elapsed >= 1000) {
        // Divides by the time that really passed, as a frame seldom falls exactly on the second:
        // 30 frames in 1200 ms are 25.0 fps.
        measure.text = FrameRateText(measure.frames * 1000.0 / static_cast<double>(elapsed));
        measure.sinceMs = nowMs;
        measure.frames = 0;
        measure.shown = true;
        measure.labelScale = 0;
    }
    if (!measure.shown) return false;
    if (measure.labelScale != scale) {
        measure.label = MakeFrameRateLabel(measure.text, scale, measure.paper);
        measure.labelScale = scale;
    }
    image.x = FRAME_RATE_MARGIN;
    image.y = window.height - FRAME_RATE_MARGIN - measure.label.height;
    image.width = measure.label.width;
    image.height = measure.label.height;
    // Points into `measure`, so the pixels last only until the label is next made or ShowFrameRate
    // resets it.
    image.pixels = measure.label.pixels.data();
    return true;
}

void ShowFrameRate(bool shown, uint32_t paper) {
    // Clears the old count and picture, so a label switched on again starts afresh; `paper` has to
    // be set after this.
    measure = Measure{};
    measure.paper = paper;
    window_system::SetPaintOverlay(shown ? LayFrameRateLabel : nullptr);
}

std::string FrameRateText(double framesPerSecond) {
    char text[16];
    // The cap keeps the text to nine characters, which the label's width and the buffer both rely
    // on.
    std::snprintf(text, sizeof text, "%.1f fps", std::min(framesPerSecond, 999.9));
    return text;
}

int FrameRateScale(int height) {
    constexpr int GLYPHS_A_HEIGHT = 50 * GLYPH_HEIGHT;
    // Rounds to the nearest scale that makes a glyph about a fiftieth of the window's height, and
    // at least 1 for small windows.
    return std::max(1, (height + GLYPHS_A_HEIGHT / 2) / GLYPHS_A_HEIGHT);
}

uint32_t InkOn(uint32_t paper) {
    // Rec. 601 luma, in thousandths: white is 255000.
    const uint32_t luma =
        299 * (paper >> 16 & 0xFF) + 587 * (paper >> 8 & 0xFF) + 114 * (paper & 0xFF);
    // Pure green comes to 149685 and gets white ink; yellow comes to 225930 and gets black.
    return luma > 160000 ? 0x000000 : 0xFFFFFF;
}

FrameRateLabel MakeFrameRateLabel(const std::string& text, int scale, uint32_t paper) {
    const uint32_t ink = InkOn(paper);
    FrameRateLabel label;
    // The last glyph needs no space after it, hence the minus one: 4 + 54 - 1 = 57 columns before
    // scaling.
    label.width = (2 * PADDING + LONGEST_TEXT * ADVANCE - 1) * scale;
    label.height = (2 * PADDING + GLYPH_HEIGHT) * scale;
    label.pixels.assign(static_cast<size_t>(label.width) * label.height, paper);
    for (size_t i = 0; i < text.size() && i < LONGEST_TEXT; ++i) {
        const Glyph* glyph = GlyphOf(text[i]);
        // A character without a glyph stays paper but still takes up its place, since `left`
        // follows from the index.
        if (glyph == nullptr) continue;
        const int left = PADDING + static_cast<int>(i) * ADVANCE;
        for (int row = 0; row < GLYPH_HEIGHT; ++row)
            for (int column = 0; column < GLYPH_WIDTH; ++column) {
                // Column 0 tests the highest of the five bits, so 0x10 inks only the leftmost
                // column.
                if ((glyph->rows[row] >> (GLYPH_WIDTH - 1 - column) & 1) == 0) continue;
                // Each inked bit becomes a block of `scale` x `scale` pixels, filled one row at a
                // time.
                for (int dy = 0; dy < scale; ++dy)
                    std::fill_n(label.pixels.begin() +
                                    static_cast<std::ptrdiff_t>((PADDING + row) * scale + dy) *
                                        label.width +
                                    (left + column) * scale,
                                scale, ink);
            }
    }
    return label;
}
