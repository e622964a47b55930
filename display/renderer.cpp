#include "display/renderer.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "display/frame_clock.h"
#include "sim/star_field.h"

COLORREF eraseColour = 0;

namespace {

// An entry's pixel as one number, so that a comparison of places is one
// comparison.
uint64_t PlaceOf(const ImagePoint& point) {
    uint64_t place;
    static_assert(offsetof(ImagePoint, y) == offsetof(ImagePoint, x) + sizeof(int32_t));
    std::memcpy(&place, &point.x, sizeof place);
    return place;
}

// Of calls in a row on one pixel only the last can show, so a pass leaves a
// moved entry's call to the next entry when that one moves too and its call
// lands on the same pixel. The secondary images of every distant star sit on
// their lens's pixel: this turns thousands of calls a frame into hundreds
// and leaves the picture as it was. `drawn` holds the entries to draw, as
// 16-bit indices wherever they fit: those the compiler knows apart from the
// images' 32-bit coordinates, so the scan keeps them in registers.
template <typename Index>
void PaintEntries(HDC hdc, Index* const drawn, const int imageCount) {
    const ImagePoint* const previous = previousImages;
    const ImagePoint* const current = currentImages;
    const COLORREF erase = eraseColour;
    int drawCount = 0;
    // The one scan of both buffers finds both the erasures and the draws.
    for (int i = 0; i < imageCount; ++i) {
        const uint64_t from = PlaceOf(previous[i]);
        const uint64_t to = PlaceOf(current[i]);
        if (from == to) continue;
        // Entries in a row that all move from one pixel to one other, as the
        // secondary images of the distant stars do with their lens, leave
        // their calls to the last of them.
        while (i + 1 < imageCount && PlaceOf(previous[i + 1]) == from &&
               PlaceOf(current[i + 1]) == to)
            ++i;
        const bool last = i + 1 == imageCount;
        const uint64_t nextFrom = last ? 0 : PlaceOf(previous[i + 1]);
        const uint64_t nextTo = last ? 0 : PlaceOf(current[i + 1]);
        const bool nextMoved = !last && nextFrom != nextTo;
        if (!(nextMoved && nextFrom == from)) SetPixel(hdc, previous[i].x, previous[i].y, erase);
        if (!(nextMoved && nextTo == to)) drawn[drawCount++] = static_cast<Index>(i);
    }
    // Every erasure comes before any draw, so a dot that moves onto a pixel
    // another dot has just left stays lit.
    for (int k = 0; k < drawCount; ++k) {
        const ImagePoint& p = current[drawn[k]];
        SetPixel(hdc, p.x, p.y, GreyOf(p.brightness));
    }
}

}  // namespace

uint32_t* paintList = nullptr;

void PaintFrame(HDC hdc) {
    if (waitingForFirstTick) return;
    const int imageCount = ImageCount();
    if (imageCount <= 65536)
        PaintEntries(hdc, reinterpret_cast<uint16_t*>(paintList), imageCount);
    else
        PaintEntries(hdc, paintList, imageCount);
    std::swap(currentImages, previousImages);
}
