/*
 * Turns 32-bit RGB frames into planar 4:2:0 YUV and writes each one after a FRAME line. Begin
 * comes first: it writes the header and sizes the one buffer that AddFrame refills for every
 * frame. Each image must cover at least the size given to Begin.
 */
#include "hosts/render/y4m_writer.h"

#include <numeric>

namespace {

int Red(uint32_t p) {
    return static_cast<int>((p >> 16) & 0xFF);
}
int Green(uint32_t p) {
    return static_cast<int>((p >> 8) & 0xFF);
}
int Blue(uint32_t p) {
    return static_cast<int>(p & 0xFF);
}

// `value` / `by`, rounded down, for `by` > 0.
int FloorDivide(int value, int by) {
    // Plain division rounds towards zero: -5 / 4 is -1, while this gives -((5 + 3) / 4) = -2.
    return value >= 0 ? value / by : -((-value + by - 1) / by);
}

// The BT.601 limited range in eight-bit integers: a grey g has Y
// 16 + 219 g / 255 and no colour (Cb = Cr = 128).
uint8_t Luma(uint32_t p) {
    // The added 128 rounds to nearest. White gives (220 * 255 + 128) >> 8 = 219, so Y is 235;
    // black gives 16.
    return static_cast<uint8_t>(((66 * Red(p) + 129 * Green(p) + 25 * Blue(p) + 128) >> 8) + 16);
}

// Cb or Cr of the mean of `count` pixels whose red, green and blue add up
// to `r`, `g` and `b`.
uint8_t Chroma(int kr, int kg, int kb, int r, int g, int b, int count) {
    // Dividing by 256 * count takes the mean and the scale in one step, so rounding happens once.
    // Pure blue with kb = 112 and count 1 gives 28688 / 256 = 112, so 240.
    return static_cast<uint8_t>(128 +
                                FloorDivide(kr * r + kg * g + kb * b + 128 * count, 256 * count));
}

}  // namespace

bool Y4mWriter::Begin(FILE* file, int width, int height, uint32_t intervalMs) {
    file_ = file;
    width_ = width;
    height_ = height;
    const size_t chroma =
        static_cast<size_t>((width + 1) / 2) * static_cast<size_t>((height + 1) / 2);
    planes_.resize(static_cast<size_t>(width) * static_cast<size_t>(height) + 2 * chroma);
    // Reduces the rate to lowest terms: 50 ms becomes 20:1, 30 ms becomes 100:3.
    const uint32_t common = std::gcd(intervalMs, 1000u);
    std::fprintf(file, "YUV4MPEG2 W%d H%d F%u:%u Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n", width,
                 height, 1000 / common, intervalMs / common);
    return !std::ferror(file);
}

bool Y4mWriter::AddFrame(const Image& image) {
    const size_t w = static_cast<size_t>(width_), h = static_cast<size_t>(height_);
    const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    uint8_t* luma = planes_.data();
    uint8_t* cb = luma + w * h;
    uint8_t* cr = cb + cw * ch;
    for (size_t y = 0; y < h; ++y) {
        const uint32_t* row = image.pixels + y * static_cast<size_t>(image.pitch);
        for (size_t x = 0; x < w; ++x) luma[y * w + x] = Luma(row[x]);
    }
    for (size_t cy = 0; cy < ch; ++cy) {
        for (size_t cx = 0; cx < cw; ++cx) {
            int r = 0, g = 0, b = 0, count = 0;
            // At an odd right or bottom edge the block holds two pixels or one, which `count`
            // passes on.
            for (size_t y = 2 * cy; y < 2 * cy + 2 && y < h; ++y) {
                const uint32_t* row = image.pixels + y * static_cast<size_t>(image.pitch);
                for (size_t x = 2 * cx; x < 2 * cx + 2 && x < w; ++x) {
                    r += Red(row[x]);
                    g += Green(row[x]);
                    b += Blue(row[x]);
                    ++count;
                }
            }
            cb[cy * cw + cx] = Chroma(-38, -74, 112, r, g, b, count);
            cr[cy * cw + cx] = Chroma(112, -94, -18, r, g, b, count);
        }
    }
    return std::fputs("FRAME\n", file_) >= 0 &&
           std::fwrite(planes_.data(), 1, planes_.size(), file_) == planes_.size();
}
