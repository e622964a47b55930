/*
 * Draws the star field straight into a caller's pixel array and remembers which tiles changed.
 * LeanStart sizes the tile bitmaps and allocates the global arrays; LeanFrame compares new images
 * with the previous ones and writes the differences through Put, which also sets the marks. Marks
 * gather over frames until LeanTakeTouched turns them into rectangles and clears them.
 */
#include "support/lean_frame.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "display/renderer.h"
#include "sim/lens_orbit.h"
#include "sim/random.h"
#include "sim/star_field.h"

namespace {

inline void Put(LeanScreen& s, int32_t x, int32_t y, uint32_t pixel) {
    // As unsigned, a negative coordinate becomes huge (-1 is 4294967295), so one comparison an
    // axis covers both edges and absent images write nothing.
    if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(s.width) ||
        static_cast<uint32_t>(y) >= static_cast<uint32_t>(s.height))
        return;
    s.pixels[y * s.pitch + x] = pixel;
    // Pixel (1030, 5) lies in tile row 5, column 64, which is bit 0 of that row's second word.
    const size_t row = static_cast<size_t>(y >> LEAN_TILE_HEIGHT_SHIFT);
    const int column = x >> LEAN_TILE_WIDTH_SHIFT;
    s.touched[row * s.wordsAcross + static_cast<size_t>(column >> 6)] |= uint64_t{1}
                                                                         << (column & 63);
    s.rowsTouched[row >> 6] |= uint64_t{1} << (row & 63);
}

// The first column from `column` on, below `end`, whose bit is `set`;
// `end` if there is none.
int NextColumn(const uint64_t* bits, int column, int end, bool set) {
    while (column < end) {
        uint64_t word = bits[column >> 6];
        if (!set) word = ~word;
        // Dropping the bits before `column` makes the trailing zero count a distance from it. The
        // count is undefined for zero, so an empty word moves on to the next multiple of 64:
        // column 70 goes to 128.
        word >>= column & 63;
        if (word != 0) return std::min(end, column + __builtin_ctzll(word));
        column = (column | 63) + 1;
    }
    return end;
}

inline bool SamePlace(const ImagePoint& a, const ImagePoint& b) {
    return a.x == b.x && a.y == b.y;
}

}  // namespace

bool LeanSeedFromArguments(int argc, char** argv, uint32_t& seed) {
    if (argc == 1) {
        seed = static_cast<uint32_t>(std::time(nullptr));
        return true;
    }
    if (argc != 2) return false;
    char* end = nullptr;
    seed = static_cast<uint32_t>(std::strtoul(argv[1], &end, 10));
    // Rejects an argument without a number or with text after it; `seed` has been written even
    // then.
    return end != argv[1] && *end == '\0';
}

void LeanStart(LeanScreen& s, uint32_t* pixels, ptrdiff_t pitch, int width, int height,
               uint32_t seed) {
    s.pixels = pixels;
    s.pitch = pitch;
    s.width = width;
    s.height = height;
    // Rounds up to count a partial tile at the edge: width 1366 gives (1366 + 15) >> 4 = 86 tiles,
    // held in two words.
    s.tilesAcross = (width + (1 << LEAN_TILE_WIDTH_SHIFT) - 1) >> LEAN_TILE_WIDTH_SHIFT;
    const int tilesDown = (height + (1 << LEAN_TILE_HEIGHT_SHIFT) - 1) >> LEAN_TILE_HEIGHT_SHIFT;
    s.wordsAcross = static_cast<size_t>(s.tilesAcross + 63) / 64;
    s.touched.assign(s.wordsAcross * static_cast<size_t>(tilesDown), 0);
    s.rowsTouched.assign(static_cast<size_t>(tilesDown + 63) / 64, 0);
    s.waitingForFirstFrame = true;
    screenWidth = width;
    screenHeight = height;
    starCount = STAR_COUNT;
    SeedRandom(seed);
    stars = new Star[STAR_COUNT];
    previousImages = new ImagePoint[IMAGE_COUNT];
    currentImages = new ImagePoint[IMAGE_COUNT];
}

// The pixels stay the caller's and are not freed.
void LeanStop(LeanScreen& s) {
    delete[] stars;
    delete[] previousImages;
    delete[] currentImages;
    stars = nullptr;
    previousImages = currentImages = nullptr;
    s = LeanScreen{};
}

void LeanFrame(LeanScreen& s, uint32_t elapsed) {
    if (s.waitingForFirstFrame) {
        s.waitingForFirstFrame = false;
        // Absent positions lie off the screen, so the first frame clears nothing and treats every
        // visible image as moved.
        for (int i = 0; i < IMAGE_COUNT; ++i)
            previousImages[i] = ImagePoint{ABSENT_COORDINATE, ABSENT_COORDINATE, 0};
    }
    ComputeFrame(elapsed);
    const ImagePoint* from = previousImages;
    const ImagePoint* to = currentImages;
    // Every clearing before any drawing, so that an image moving onto a
    // pixel another has just left stays lit. Of writes in a row to one
    // pixel only the last shows, so a moved image's write is left to the
    // next image when that one moves too and writes the same pixel.
    for (int i = 0; i < IMAGE_COUNT; ++i) {
        if (SamePlace(from[i], to[i])) continue;
        const bool nextMoved = i + 1 < IMAGE_COUNT && !SamePlace(from[i + 1], to[i + 1]);
        // If images 4 and 5 both leave (10, 20), only 5 clears it.
        if (!(nextMoved && SamePlace(from[i + 1], from[i]))) Put(s, from[i].x, from[i].y, 0);
    }
    for (int i = 0; i < IMAGE_COUNT; ++i) {
        if (SamePlace(from[i], to[i])) continue;
        const bool nextMoved = i + 1 < IMAGE_COUNT && !SamePlace(from[i + 1], to[i + 1]);
        if (!(nextMoved && SamePlace(to[i + 1], to[i])))
            Put(s, to[i].x, to[i].y, GreyOf(to[i].brightness));  // a grey reads alike as a pixel
    }
    // The frame just drawn becomes the one to clear next time, and its predecessor's buffer is
    // reused.
    std::swap(previousImages, currentImages);
}

void LeanTakeTouched(LeanScreen& s, std::vector<LeanRect>& rows) {
    rows.clear();
    const int tileWidth = 1 << LEAN_TILE_WIDTH_SHIFT, tileHeight = 1 << LEAN_TILE_HEIGHT_SHIFT;
    for (size_t word = 0; word < s.rowsTouched.size(); ++word) {
        // The exchange empties the word while copying it; removing the lowest set bit each turn
        // yields rows top to bottom.
        for (uint64_t marked = std::exchange(s.rowsTouched[word], 0); marked != 0;
             marked &= marked - 1) {
            const size_t row = word * 64 + static_cast<size_t>(__builtin_ctzll(marked));
            uint64_t* bits = s.touched.data() + row * s.wordsAcross;
            const int top = static_cast<int>(row) * tileHeight;
            for (int column = NextColumn(bits, 0, s.tilesAcross, true); column < s.tilesAcross;) {
                const int first = column;
                column = NextColumn(bits, column, s.tilesAcross, false);
                const int left = first * tileWidth;
                // The last tile may overhang the screen: at width 1366, tiles 84 and 85 start at
                // 1344 and give min(32, 22) = 22 pixels.
                rows.push_back(LeanRect{left, top,
                                        std::min((column - first) * tileWidth, s.width - left),
                                        std::min(tileHeight, s.height - top)});
                column = NextColumn(bits, column, s.tilesAcross, true);
            }
            // Marks left here would be reported again when the row is next touched.
            std::fill(bits, bits + s.wordsAcross, uint64_t{0});
        }
    }
}
