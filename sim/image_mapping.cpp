// The point-mass lens mapping: where two lenses put the images of one star.
#include <cmath>

#include "sim/star_field.h"

namespace {

// 16 x LENS_MASS square pixels, added to every squared distance.
constexpr double LENS_SPREAD = LENS_MASS * 16;

// Distances come from integer differences. They are taken in 64 bits: on a
// screen tens of thousands of pixels wide a 32-bit sum of squares would
// overflow, and wherever it would not the result is the same.
struct LensOffset {
    int64_t dx;
    int64_t dy;
    double distance;   // r
    double push;       // m = (s - r) / 2, outward
    double secondary;  // n = -(s + r) / 2, to the far side
};

LensOffset OffsetFrom(const Star& star, const LensPoint& lens) {
    LensOffset o;
    o.dx = static_cast<int64_t>(star.x) - lens.x;
    o.dy = static_cast<int64_t>(star.y) - lens.y;
    // Unsigned, so that even the farthest lens a caller can name cannot
    // overflow the sum.
    const uint64_t squaredSum =
        static_cast<uint64_t>(o.dx * o.dx) + static_cast<uint64_t>(o.dy * o.dy);
    const double squared = static_cast<double>(squaredSum);
    o.distance = std::sqrt(squared);
    const double spread = std::sqrt(squared + LENS_SPREAD);
    o.push = (spread - o.distance) * 0.5;
    o.secondary = (spread + o.distance) * -0.5;
    return o;
}

// The difference is multiplied by the factor first, then divided by the
// distance. A star on the lens centre gives 0 / 0, which truncates to 0.
double Along(int64_t difference, double factor, double distance) {
    return static_cast<double>(difference) * factor / distance;
}

}  // namespace

void Star::ComputeImages(const LensPoint& lensA, const LensPoint& lensB, ImagePoint& primary,
                         ImagePoint& secondaryA, ImagePoint& secondaryB) const {
    const LensOffset a = OffsetFrom(*this, lensA);
    const LensOffset b = OffsetFrom(*this, lensB);

    primary.x = Displace(x, Along(a.dx, a.push, a.distance) + Along(b.dx, b.push, b.distance));
    primary.y = Displace(y, Along(a.dy, a.push, a.distance) + Along(b.dy, b.push, b.distance));
    secondaryA.x = Displace(x, Along(a.dx, a.secondary, a.distance));
    secondaryA.y = Displace(y, Along(a.dy, a.secondary, a.distance));
    secondaryB.x = Displace(x, Along(b.dx, b.secondary, b.distance));
    secondaryB.y = Displace(y, Along(b.dy, b.secondary, b.distance));
    primary.brightness = secondaryA.brightness = secondaryB.brightness = brightness;
}
