#include "display/renderer.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "display/frame_clock.h"
#include "sim/star_field.h"

namespace {

constexpr COLORREF ERASE_COLOUR = 0;

// An entry's pixel as one number, so that a comparison of places is one
// comparison.
uint64_t PlaceOf(const ImagePoint& point) {
    uint64_t place;
    static_assert(offsetof(ImagePoint, y) == offsetof(ImagePoint, x) + sizeof(int32_t));
    std::memcpy(&place, &point.x, sizeof place);
    return place;
}

}  // namespace

// Of calls in a row on one pixel only the last can show, so a pass leaves a
// moved entry's call to the next entry when that one moves too and its call
// lands on the same pixel. The secondary images of every distant star sit on
// their lens's pixel: this turns thousands of calls a frame into hundreds
// and leaves the picture as it was.
void PaintFrame(HDC hdc) {
    if (waitingForFirstTick) return;
    const ImagePoint* const previous = previousImages;
    const ImagePoint* const current = currentImages;
    constexpr int LAST = IMAGE_COUNT - 1;
    // Every erasure comes before any draw, so a dot that moves onto a pixel
    // another dot has just left stays lit.
    for (int i = 0; i < IMAGE_COUNT; ++i) {
        const uint64_t from = PlaceOf(previous[i]);
        if (from == PlaceOf(current[i])) continue;
        if (i < LAST && PlaceOf(previous[i + 1]) == from && PlaceOf(current[i + 1]) != from)
            continue;
        SetPixel(hdc, previous[i].x, previous[i].y, ERASE_COLOUR);
    }
    for (int i = 0; i < IMAGE_COUNT; ++i) {
        const uint64_t to = PlaceOf(current[i]);
        if (to == PlaceOf(previous[i])) continue;
        if (i < LAST && PlaceOf(current[i + 1]) == to && PlaceOf(previous[i + 1]) != to) continue;
        SetPixel(hdc, current[i].x, current[i].y, GreyOf(current[i].brightness));
    }
    std::swap(currentImages, previousImages);
}
