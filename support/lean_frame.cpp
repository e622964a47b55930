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
    if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(s.width) ||
        static_cast<uint32_t>(y) >= static_cast<uint32_t>(s.height))
        return;
    s.pixels[y * s.pitch + x] = pixel;
    s.touched.push_back(static_cast<uint32_t>((y >> LEAN_TILE_HEIGHT_SHIFT) * s.tilesAcross +
                                              (x >> LEAN_TILE_WIDTH_SHIFT)));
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
    return end != argv[1] && *end == '\0';
}

void LeanStart(LeanScreen& s, uint32_t* pixels, ptrdiff_t pitch, int width, int height,
               uint32_t seed) {
    s.pixels = pixels;
    s.pitch = pitch;
    s.width = width;
    s.height = height;
    s.tilesAcross = (width + (1 << LEAN_TILE_WIDTH_SHIFT) - 1) >> LEAN_TILE_WIDTH_SHIFT;
    s.touched.clear();
    s.touched.reserve(static_cast<size_t>(IMAGE_COUNT) * 2);
    s.waitingForFirstFrame = true;
    screenWidth = width;
    screenHeight = height;
    starCount = STAR_COUNT;
    SeedRandom(seed);
    stars = new Star[STAR_COUNT];
    previousImages = new ImagePoint[IMAGE_COUNT];
    currentImages = new ImagePoint[IMAGE_COUNT];
}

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
        if (!(nextMoved && SamePlace(from[i + 1], from[i]))) Put(s, from[i].x, from[i].y, 0);
    }
    for (int i = 0; i < IMAGE_COUNT; ++i) {
        if (SamePlace(from[i], to[i])) continue;
        const bool nextMoved = i + 1 < IMAGE_COUNT && !SamePlace(from[i + 1], to[i + 1]);
        if (!(nextMoved && SamePlace(to[i + 1], to[i])))
            Put(s, to[i].x, to[i].y, GreyOf(to[i].brightness));  // a grey reads alike as a pixel
    }
    std::swap(previousImages, currentImages);
}

void LeanTakeTouched(LeanScreen& s, std::vector<LeanRect>& rows) {
    rows.clear();
    std::sort(s.touched.begin(), s.touched.end());
    const int tileWidth = 1 << LEAN_TILE_WIDTH_SHIFT, tileHeight = 1 << LEAN_TILE_HEIGHT_SHIFT;
    for (size_t k = 0; k < s.touched.size();) {
        const uint32_t first = s.touched[k];
        const uint32_t rowEnd = (first / s.tilesAcross + 1) * s.tilesAcross;
        // A run takes its tile's repeats and the tiles right after it in the row.
        uint32_t end = first + 1;
        while (k < s.touched.size() && s.touched[k] <= end && s.touched[k] < rowEnd)
            end = s.touched[k++] + 1;
        const int column = static_cast<int>(first % s.tilesAcross);
        const int row = static_cast<int>(first / s.tilesAcross);
        const int left = column * tileWidth, top = row * tileHeight;
        rows.push_back(LeanRect{left, top,
                                std::min(static_cast<int>(end - first) * tileWidth, s.width - left),
                                std::min(tileHeight, s.height - top)});
    }
    s.touched.clear();
}
