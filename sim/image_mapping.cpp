// The point-mass lens mapping: where two lenses put the images of one star.
#include <cmath>

#include "sim/star_field.h"

namespace {

// 16 x LENS_MASS square pixels, added to every squared distance.
constexpr double LENS_SPREAD = LENS_MASS * 16;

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

}  // namespace

#if defined(ORVELIX_HAS_SSE2)

namespace {

// Whole-pixel offsets of two displacements at once, each as TruncateToPixels
// gives it. The processor answers INT32_MIN for NaN and out-of-range values;
// only such a lane takes the careful path.
__m128i TruncatePair(__m128d offsets) {
    const __m128i truncated = _mm_cvttpd_epi32(offsets);
    const __m128i indefinite = _mm_cmpeq_epi32(truncated, _mm_set1_epi32(INT32_MIN));
    if ((_mm_movemask_epi8(indefinite) & 0xFF) == 0) return truncated;
    double lanes[2];
    _mm_storeu_pd(lanes, offsets);
    return _mm_setr_epi32(TruncateToPixels(lanes[0]), TruncateToPixels(lanes[1]), 0, 0);
}

// Stores star position + offsets as one image point; 32-bit addition wraps
// as Displace does.
void StoreImage(__m128i position, __m128d offsets, int32_t brightness, ImagePoint& image) {
    int32_t moved[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(moved),
                     _mm_add_epi32(position, TruncatePair(offsets)));
    image.x = moved[0];
    image.y = moved[1];
    image.brightness = brightness;
}

}  // namespace

// The same operations as below, lens A in the low lane and lens B in the
// high one: each lane rounds as the scalar operation does, so the results
// are the same bit for bit, at half the square roots and divisions.
void Star::ComputeImages(const LensPoint& lensA, const LensPoint& lensB, ImagePoint& primary,
                         ImagePoint& secondaryA, ImagePoint& secondaryB) const {
    const LensDifference a = Differences(*this, lensA);
    const LensDifference b = Differences(*this, lensB);
    const __m128d dx = _mm_setr_pd(static_cast<double>(a.dx), static_cast<double>(b.dx));
    const __m128d dy = _mm_setr_pd(static_cast<double>(a.dy), static_cast<double>(b.dy));
    const __m128d squared = _mm_setr_pd(a.squared, b.squared);
    const __m128d distance = _mm_sqrt_pd(squared);
    const __m128d spread = _mm_sqrt_pd(_mm_add_pd(squared, _mm_set1_pd(LENS_SPREAD)));
    const __m128d push = _mm_mul_pd(_mm_sub_pd(spread, distance), _mm_set1_pd(0.5));
    const __m128d secondary = _mm_mul_pd(_mm_add_pd(spread, distance), _mm_set1_pd(-0.5));

    // Primary: each lens's push along x and along y, then the two summed.
    const __m128d pushX = _mm_div_pd(_mm_mul_pd(dx, push), distance);
    const __m128d pushY = _mm_div_pd(_mm_mul_pd(dy, push), distance);
    const __m128d primaryOffsets =
        _mm_add_pd(_mm_unpacklo_pd(pushX, pushY), _mm_unpackhi_pd(pushX, pushY));
    // Secondaries: (dx, dy) of one lens times its own factor over its distance.
    const __m128d offsetsA =
        _mm_div_pd(_mm_mul_pd(_mm_unpacklo_pd(dx, dy), _mm_unpacklo_pd(secondary, secondary)),
                   _mm_unpacklo_pd(distance, distance));
    const __m128d offsetsB =
        _mm_div_pd(_mm_mul_pd(_mm_unpackhi_pd(dx, dy), _mm_unpackhi_pd(secondary, secondary)),
                   _mm_unpackhi_pd(distance, distance));

    const __m128i position = _mm_setr_epi32(x, y, 0, 0);
    StoreImage(position, primaryOffsets, brightness, primary);
    StoreImage(position, offsetsA, brightness, secondaryA);
    StoreImage(position, offsetsB, brightness, secondaryB);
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
    const double spread = std::sqrt(d.squared + LENS_SPREAD);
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

#endif
