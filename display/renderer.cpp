#include "display/renderer.h"

#include <utility>

#include "display/frame_clock.h"
#include "sim/star_field.h"

namespace {

constexpr COLORREF ERASE_COLOUR = 0;

bool Coincide(const ImagePoint& a, const ImagePoint& b) {
    return a.x == b.x && a.y == b.y;
}

}  // namespace

void PaintFrame(HDC hdc) {
    if (waitingForFirstTick) return;
    // Every erasure comes before any draw, so a dot that moves onto a pixel
    // another dot has just left stays lit.
    for (int i = 0; i < IMAGE_COUNT; ++i) {
        if (!Coincide(previousImages[i], currentImages[i]))
            SetPixel(hdc, previousImages[i].x, previousImages[i].y, ERASE_COLOUR);
    }
    for (int i = 0; i < IMAGE_COUNT; ++i) {
        if (!Coincide(currentImages[i], previousImages[i]))
            SetPixel(hdc, currentImages[i].x, currentImages[i].y,
                     GreyOf(currentImages[i].brightness));
    }
    std::swap(currentImages, previousImages);
}
