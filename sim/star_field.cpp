#include "sim/star_field.h"

#include <algorithm>

#include "sim/random.h"

int32_t screenWidth = 0;
int32_t screenHeight = 0;
int starCount = STAR_COUNT;
Star* stars = nullptr;
ImagePoint* currentImages = nullptr;
ImagePoint* previousImages = nullptr;

namespace {

// A draw reduced to a coordinate below `extent`. Start-up refuses screens
// without pixels before making stars; should one reach here, the star sits
// at 0 rather than dividing by zero, and the draw is still taken so that the
// rest of the field is unchanged.
int32_t DrawCoordinate(int32_t extent) {
    const int32_t draw = RandomInt();
    return extent > 0 ? draw % extent : 0;
}

}  // namespace

Star::Star() {
    x = DrawCoordinate(screenWidth);
    y = DrawCoordinate(screenHeight);
    const int32_t f1 = RandomInt() % 16;
    const int32_t f2 = RandomInt() % 16;
    brightness = std::min(f1 * f2 + BRIGHTNESS_BASE, BRIGHTNESS_MAX);
}
