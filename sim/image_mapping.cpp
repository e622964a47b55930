// The point-mass lens mapping: where two lenses put the images of one star,
// and of a whole field of stars at once.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "sim/star_field.h"
#if defined(ORVELIX_HAS_SSE2)
#include "sim/lanes_sse2.h"
#elif defined(ORVELIX_HAS_WASM_SIMD)
#include "sim/lanes_wasm.h"
#endif

namespace {

// Distances come from integer differences. They are taken in 64 bits: on a
// screen tens of thousands of pixels wide a 32-bit sum of squares would
// overflow, and wherever it would not the result is the same.
struct LensDifference {
    int64_t dx;
    int64_t dy;
    double squared;  // r squared
};

// A difference squared, exactly: differences of 32-bit coordinates stay
// below 2^32 in size, so the square fits in 64 unsigned bits.
uint64_t Square(int64_t difference) {
    const uint64_t size =
        difference < 0 ? 0 - static_cast<uint64_t>(difference) : static_cast<uint64_t>(difference);
    return size * size;
}

// The sum of two squares as the nearest double. Only a lens and a star
// billions of pixels apart need a 65th bit; then the sum is halved, the bit
// shifted out kept as a sticky bit, so that it still rounds only once.
double SumOfSquares(uint64_t a, uint64_t b) {
    const uint64_t sum = a + b;
    if (sum >= a) return static_cast<double>(sum);
    const uint64_t half = (uint64_t{1} << 63) | (sum >> 1) | (sum & 1);
    return static_cast<double>(half) * 2.0;
}

LensDifference Differences(const Star& star, const LensPoint& lens) {
    LensDifference o{};
    o.dx = static_cast<int64_t>(star.x) - lens.x;
    o.dy = static_cast<int64_t>(star.y) - lens.y;
    o.squared = SumOfSquares(Square(o.dx), Square(o.dy));
    return o;
}

// Far from the lenses a star's images follow with little or no floating
// point. A lens pushes a star r pixels away by less than pushReach / r of a
// pixel. A secondary image's offset is the star-to-lens difference,
// lengthened by that push along it: from the clear distance on that is more
// than the difference and less than a pixel beyond it, so it truncates to
// the difference itself and the image lands exactly on its lens. The primary
// image stays on the star's pixel while the two pushes together stay below a
// pixel: always from the far distance on, and closer in wherever the
// distances say so with room to spare. Within 2^20 pixels the roundings of
// the mapping's few operations stay far below every margin used here, so the
// full arithmetic gives these same pixels; beyond, it is left to decide.
constexpr uint64_t SQUARED_MAX = uint64_t{1} << 40;
constexpr int64_t DIFFERENCE_MAX = int64_t{1} << 20;
// Pushes whose bounds add up to more than 1 - 2^-20 of a pixel take the
// full arithmetic.
constexpr double PUSHES_MARGIN = 1.0 - 1.0 / (1 << 20);
constexpr int MAX_NEAR_STEPS = 1024;

// Where the pushes stay below a pixel without a square root. A nearer
// squared distance of at least entry k's start means a distance a of at
// least s, the whole square root of that start; a farther one of at least
// farther[k] then means a distance b with reach / s + reach / b < 1 - 1 / s
// (reach: pushReach rounded up), within the margin of the test below, so
// every star the table takes, that test would take too. All in integers, so
// every build has the same table.
struct MappingLimits {
    double mass;
    double spread;  // 16 x mass square pixels, added to every squared distance
    double pushReach;
    uint64_t clearSquared;
    uint64_t farSquared;
    int nearStepShift;
    uint64_t farther[MAX_NEAR_STEPS];
};

constexpr uint64_t WholeSquareRoot(uint64_t n) {
    uint64_t low = 0;
    uint64_t high = uint64_t{1} << 32;
    while (high - low > 1) {
        const uint64_t middle = low + (high - low) / 2;
        if (middle * middle <= n)
            low = middle;
        else
            high = middle;
    }
    return low;
}

// The least whole distance d with reach / d < bound.
constexpr uint64_t LeastDistanceBelow(double reach, double bound) {
    uint64_t d = static_cast<uint64_t>(reach / bound);
    while (!(reach / static_cast<double>(d) < bound)) ++d;
    return d;
}

constexpr MappingLimits MakeLimits(double mass) {
    MappingLimits limits{};
    limits.mass = mass;
    limits.spread = mass * 16;
    limits.pushReach = limits.spread / 4;
    const uint64_t clear = LeastDistanceBelow(limits.pushReach, 0.99);
    const uint64_t far = LeastDistanceBelow(2 * limits.pushReach, 0.997);
    limits.clearSquared = clear * clear;
    limits.farSquared = far * far;
    limits.nearStepShift = 8;
    while ((limits.farSquared >> limits.nearStepShift) + 1 > MAX_NEAR_STEPS) ++limits.nearStepShift;
    uint64_t reach = static_cast<uint64_t>(limits.pushReach);
    if (static_cast<double>(reach) < limits.pushReach) ++reach;
    const int steps = static_cast<int>((limits.farSquared >> limits.nearStepShift) + 1);
    for (int k = 0; k < steps; ++k) {
        const uint64_t s = WholeSquareRoot(static_cast<uint64_t>(k) << limits.nearStepShift);
        // The nearer lens alone pushes almost a pixel: no farther one helps.
        limits.farther[k] = UINT64_MAX;
        if (s <= reach + 1) continue;
        // b > reach s / (s - reach - 1) gives reach / s + reach / b < 1 - 1 / s.
        const uint64_t b = reach * s / (s - reach - 1) + 1;
        limits.farther[k] = b * b;
    }
    return limits;
}

MappingLimits limits = MakeLimits(LENS_MASS);

// The star's squared distance from the lens if it is clear of it, else 0.
uint64_t ClearSquared(const Star& star, const LensPoint& lens) {
    const int64_t dx = static_cast<int64_t>(star.x) - lens.x;
    const int64_t dy = static_cast<int64_t>(star.y) - lens.y;
    // Unsigned, so that one comparison tests each range from both ends.
    const uint64_t range = 2 * static_cast<uint64_t>(DIFFERENCE_MAX);
    if (static_cast<uint64_t>(dx + DIFFERENCE_MAX) > range ||
        static_cast<uint64_t>(dy + DIFFERENCE_MAX) > range)
        return 0;
    const uint64_t squared = static_cast<uint64_t>(dx * dx + dy * dy);
    const uint64_t low = limits.clearSquared;
    return squared - low <= SQUARED_MAX - low ? squared : 0;
}

// The images of a star clear of both lenses whose pushes stay below a pixel,
// if it is one; most stars are, and skip the mapping's divisions.
bool MapFarStar(const Star& star, const LensPoint& lensA, const LensPoint& lensB,
                ImagePoint& primary, ImagePoint& secondaryA, ImagePoint& secondaryB) {
    const uint64_t squaredA = ClearSquared(star, lensA);
    const uint64_t squaredB = ClearSquared(star, lensB);
    if (squaredA == 0 || squaredB == 0) return false;
    if ((squaredA < limits.farSquared || squaredB < limits.farSquared) &&
        std::max(squaredA, squaredB) <
            limits.farther[std::min(squaredA, squaredB) >> limits.nearStepShift]) {
        const double a = std::sqrt(static_cast<double>(squaredA));
        const double b = std::sqrt(static_cast<double>(squaredB));
        // pushReach / a + pushReach / b below the margin, without dividing.
        if (!(limits.pushReach * (a + b) < a * b * PUSHES_MARGIN)) return false;
    }
    primary = ImagePoint{star.x, star.y, star.brightness};
    secondaryA = ImagePoint{lensA.x, lensA.y, star.brightness};
    secondaryB = ImagePoint{lensB.x, lensB.y, star.brightness};
    return true;
}

}  // namespace

#if defined(ORVELIX_HAS_SSE2) || defined(ORVELIX_HAS_WASM_SIMD)

// Two doubles side by side and the operations the mapping needs, in the
// lanes of this build's instruction set.
using namespace pair_lanes;

// The same operations as below, lens A in the low lane and lens B in the
// high one: each lane rounds as the scalar operation does, so the results
// are the same bit for bit, at half the square roots and divisions.
void Star::ComputeImages(const LensPoint& lensA, const LensPoint& lensB, ImagePoint& primary,
                         ImagePoint& secondaryA, ImagePoint& secondaryB) const {
    if (MapFarStar(*this, lensA, lensB, primary, secondaryA, secondaryB)) return;
    const LensDifference a = Differences(*this, lensA);
    const LensDifference b = Differences(*this, lensB);
    const Pair dx = MakePair(static_cast<double>(a.dx), static_cast<double>(b.dx));
    const Pair dy = MakePair(static_cast<double>(a.dy), static_cast<double>(b.dy));
    const Pair squared = MakePair(a.squared, b.squared);
    const Pair distance = SquareRoot(squared);
    const Pair spread = SquareRoot(Add(squared, Both(limits.spread)));
    const Pair push = Multiply(Subtract(spread, distance), Both(0.5));
    const Pair secondary = Multiply(Add(spread, distance), Both(-0.5));

    // Primary: each lens's push along x and along y, then the two summed.
    const Pair pushX = Divide(Multiply(dx, push), distance);
    const Pair pushY = Divide(Multiply(dy, push), distance);
    const Pair primaryOffsets = Add(Lows(pushX, pushY), Highs(pushX, pushY));
    // Secondaries: (dx, dy) of one lens times its own factor over its distance.
    const Pair offsetsA =
        Divide(Multiply(Lows(dx, dy), Lows(secondary, secondary)), Lows(distance, distance));
    const Pair offsetsB =
        Divide(Multiply(Highs(dx, dy), Highs(secondary, secondary)), Highs(distance, distance));

    StoreImage(*this, primaryOffsets, primary);
    StoreImage(*this, offsetsA, secondaryA);
    StoreImage(*this, offsetsB, secondaryB);
}

#else

namespace {

struct LensOffset {
    int64_t dx;
    int64_t dy;
    double distance;   // r
    double push;       // m = (s - r) / 2, outward
    double secondary;  // n = -(s + r) / 2, to the far side
};

LensOffset OffsetFrom(const Star& star, const LensPoint& lens) {
    const LensDifference d = Differences(star, lens);
    LensOffset o{d.dx, d.dy, std::sqrt(d.squared), 0, 0};
    const double spread = std::sqrt(d.squared + limits.spread);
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
    if (MapFarStar(*this, lensA, lensB, primary, secondaryA, secondaryB)) return;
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

#endif

namespace {

// The stars of a field are mapped in batches: each star's images are first
// stored as far from both lenses, which is where most stars are, and the
// others are then mapped together, one quantity per column, so that the
// vector unit takes as many stars at once as it holds. The columns of one
// batch stay in the first-level cache.
constexpr int FIELD_BATCH = 128;

#if defined(__GNUC__)
#define ORVELIX_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define ORVELIX_ALWAYS_INLINE __forceinline
#endif

// One batch's stars near a lens, one quantity per column: the star's place
// and index going in, its three images' places coming out.
struct NearColumns {
    int32_t x[FIELD_BATCH], y[FIELD_BATCH];
    int32_t primaryX[FIELD_BATCH], primaryY[FIELD_BATCH];
    int32_t secondaryAX[FIELD_BATCH], secondaryAY[FIELD_BATCH];
    int32_t secondaryBX[FIELD_BATCH], secondaryBY[FIELD_BATCH];
    int star[FIELD_BATCH];
    int32_t kind[FIELD_BATCH];
};

// An offset as TruncateToPixels gives it, for offsets within range, where
// only a star on a lens's centre gives one that is not a number: a form the
// compiler takes several lanes at once.
ORVELIX_ALWAYS_INLINE int32_t Truncated(double offset) {
    const double number = offset == offset ? offset : 0.0;
#if defined(__wasm__)
    // wasm converts a double to an integer one lane at a time, behind a range
    // check.
    const double shifted = std::trunc(number) + INTEGER_IN_LOW_BITS;
    uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
#else
    return static_cast<int32_t>(number);
#endif
}

// A coordinate plus an offset, wrapping as 32-bit coordinates do.
ORVELIX_ALWAYS_INLINE int32_t Moved(int32_t coordinate, int32_t offset) {
    return static_cast<int32_t>(static_cast<uint32_t>(coordinate) + static_cast<uint32_t>(offset));
}

// The mapping's operations on `count` stars' columns, in the order
// ComputeImages takes them, so that every lane rounds as it does. Inlined
// into each entry point below, so that each is compiled for its own
// instruction set; every column restricted, so that the compiler knows them
// apart without checks at run time.
ORVELIX_ALWAYS_INLINE void MapColumnsInline(
    const int32_t* __restrict xs, const int32_t* __restrict ys, int32_t* __restrict primaryX,
    int32_t* __restrict primaryY, int32_t* __restrict secondaryAX, int32_t* __restrict secondaryAY,
    int32_t* __restrict secondaryBX, int32_t* __restrict secondaryBY, const LensPoint lensA,
    const LensPoint lensB, const double spread, const int count) {
    const double ax = lensA.x, ay = lensA.y, bx = lensB.x, by = lensB.y;
    for (int k = 0; k < count; ++k) {
        const double x = xs[k], y = ys[k];
        const double dxA = x - ax, dyA = y - ay, dxB = x - bx, dyB = y - by;
        const double squaredA = dxA * dxA + dyA * dyA, squaredB = dxB * dxB + dyB * dyB;
        const double distanceA = std::sqrt(squaredA), distanceB = std::sqrt(squaredB);
        const double spreadA = std::sqrt(squaredA + spread);
        const double spreadB = std::sqrt(squaredB + spread);
        const double pushA = (spreadA - distanceA) * 0.5, pushB = (spreadB - distanceB) * 0.5;
        const double farSideA = (spreadA + distanceA) * -0.5;
        const double farSideB = (spreadB + distanceB) * -0.5;
        primaryX[k] = Moved(xs[k], Truncated(dxA * pushA / distanceA + dxB * pushB / distanceB));
        primaryY[k] = Moved(ys[k], Truncated(dyA * pushA / distanceA + dyB * pushB / distanceB));
        secondaryAX[k] = Moved(xs[k], Truncated(dxA * farSideA / distanceA));
        secondaryAY[k] = Moved(ys[k], Truncated(dyA * farSideA / distanceA));
        secondaryBX[k] = Moved(xs[k], Truncated(dxB * farSideB / distanceB));
        secondaryBY[k] = Moved(ys[k], Truncated(dyB * farSideB / distanceB));
    }
}

// What a star of a batch needs: nothing more than the images stored as
// those of a star far from both lenses, the mapping in the columns, or,
// more than 2^20 pixels from a lens, the mapping on its own.
enum StarKind : int32_t { FAR_STAR = 0, NEAR_STAR = 1, DISTANT_STAR = 2 };

// The kind of each star of a batch, with no branch, since which stars are
// near is random. In doubles, where the differences are exact and within
// range so are their squares and sums.
ORVELIX_ALWAYS_INLINE void KindsOf(const Star* __restrict batch, int32_t* __restrict kinds,
                                   const LensPoint lensA, const LensPoint lensB,
                                   const double farSquared, const int count) {
    const double ax = lensA.x, ay = lensA.y, bx = lensB.x, by = lensB.y;
    const double range = static_cast<double>(DIFFERENCE_MAX);
    const double squaredMax = static_cast<double>(SQUARED_MAX);
    for (int k = 0; k < count; ++k) {
        const double x = batch[k].x, y = batch[k].y;
        const double dxA = x - ax, dyA = y - ay, dxB = x - bx, dyB = y - by;
        const bool within = (std::fabs(dxA) <= range) & (std::fabs(dyA) <= range) &
                            (std::fabs(dxB) <= range) & (std::fabs(dyB) <= range);
        const double squaredA = dxA * dxA + dyA * dyA, squaredB = dxB * dxB + dyB * dyB;
        const bool far = (squaredA >= farSquared) & (squaredA <= squaredMax) &
                         (squaredB >= farSquared) & (squaredB <= squaredMax);
        kinds[k] = static_cast<int32_t>(within & !far) | (static_cast<int32_t>(!within) << 1);
    }
}

// One batch: stars first .. first + count - 1. Every star's images are
// stored as those of a star far from both lenses, then the others mapped.
ORVELIX_ALWAYS_INLINE void MapBatch(const Star* field, int first, int count, const LensPoint& lensA,
                                    const LensPoint& lensB, ImagePoint* primaries,
                                    ImagePoint* secondariesA, ImagePoint* secondariesB,
                                    NearColumns& c) {
    for (int i = first; i < first + count; ++i) {
        const Star& s = field[i];
        primaries[i] = ImagePoint{s.x, s.y, s.brightness};
        secondariesA[i] = ImagePoint{lensA.x, lensA.y, s.brightness};
        secondariesB[i] = ImagePoint{lensB.x, lensB.y, s.brightness};
    }
    KindsOf(field + first, c.kind, lensA, lensB, static_cast<double>(limits.farSquared), count);
    int nearCount = 0;
    for (int k = 0; k < count; ++k) {
        const int i = first + k;
        const Star& s = field[i];
        if (c.kind[k] == DISTANT_STAR) {
            s.ComputeImages(lensA, lensB, primaries[i], secondariesA[i], secondariesB[i]);
            continue;
        }
        c.star[nearCount] = i;
        c.x[nearCount] = s.x;
        c.y[nearCount] = s.y;
        nearCount += c.kind[k];
    }
    MapColumnsInline(c.x, c.y, c.primaryX, c.primaryY, c.secondaryAX, c.secondaryAY, c.secondaryBX,
                     c.secondaryBY, lensA, lensB, limits.spread, nearCount);
    for (int k = 0; k < nearCount; ++k) {
        const int i = c.star[k];
        primaries[i].x = c.primaryX[k];
        primaries[i].y = c.primaryY[k];
        secondariesA[i].x = c.secondaryAX[k];
        secondariesA[i].y = c.secondaryAY[k];
        secondariesB[i].x = c.secondaryBX[k];
        secondariesB[i].y = c.secondaryBY[k];
    }
}

ORVELIX_ALWAYS_INLINE void MapFieldInline(const Star* field, int count, const LensPoint& lensA,
                                          const LensPoint& lensB, ImagePoint* primaries,
                                          ImagePoint* secondariesA, ImagePoint* secondariesB) {
    // Copies, which the images' stores cannot change.
    const LensPoint a = lensA, b = lensB;
    NearColumns columns;
    for (int first = 0; first < count; first += FIELD_BATCH)
        MapBatch(field, first, std::min(FIELD_BATCH, count - first), a, b, primaries, secondariesA,
                 secondariesB, columns);
}

void MapField(const Star* field, int count, const LensPoint& lensA, const LensPoint& lensB,
              ImagePoint* primaries, ImagePoint* secondariesA, ImagePoint* secondariesB) {
    MapFieldInline(field, count, lensA, lensB, primaries, secondariesA, secondariesB);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four stars at once where the processor has AVX2. Its square roots,
// divisions, products, sums and conversions round as SSE2's do, and no
// operation is fused, so the pixels are the same.
__attribute__((target("avx2"))) void MapFieldAvx2(const Star* field, int count,
                                                  const LensPoint& lensA, const LensPoint& lensB,
                                                  ImagePoint* primaries, ImagePoint* secondariesA,
                                                  ImagePoint* secondariesB) {
    MapFieldInline(field, count, lensA, lensB, primaries, secondariesA, secondariesB);
}

using FieldMapping = decltype(&MapField);
FieldMapping BestFieldMapping() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? MapFieldAvx2 : MapField;
}
const FieldMapping mapField = BestFieldMapping();
#else
constexpr auto mapField = MapField;
#endif

}  // namespace

void ComputeFieldImages(const Star* field, int count, const LensPoint& lensA,
                        const LensPoint& lensB, ImagePoint* primaries, ImagePoint* secondariesA,
                        ImagePoint* secondariesB) {
    mapField(field, count, lensA, lensB, primaries, secondariesA, secondariesB);
}

double LensMass() {
    return limits.mass;
}

void SetLensMass(double mass) {
    limits = MakeLimits(mass);
}
