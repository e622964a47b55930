// The mapping's two lanes on SSE2: a pair of doubles, lens A's in the low
// lane and lens B's in the high one, with the few operations the mapping
// needs. Each lane rounds as the scalar operation does.
#pragma once

#include <cstdint>

#include "sim/star_field.h"

namespace pair_lanes {

using Pair = __m128d;
inline Pair MakePair(double low, double high) {
    return _mm_setr_pd(low, high);
}
inline Pair Both(double value) {
    return _mm_set1_pd(value);
}
inline Pair Add(Pair a, Pair b) {
    return _mm_add_pd(a, b);
}
inline Pair Subtract(Pair a, Pair b) {
    return _mm_sub_pd(a, b);
}
inline Pair Multiply(Pair a, Pair b) {
    return _mm_mul_pd(a, b);
}
inline Pair Divide(Pair a, Pair b) {
    return _mm_div_pd(a, b);
}
inline Pair SquareRoot(Pair a) {
    return _mm_sqrt_pd(a);
}
// (a low, b low) and (a high, b high).
inline Pair Lows(Pair a, Pair b) {
    return _mm_unpacklo_pd(a, b);
}
inline Pair Highs(Pair a, Pair b) {
    return _mm_unpackhi_pd(a, b);
}

// Whole-pixel offsets of two displacements at once, each as TruncateToPixels
// gives it. The processor answers INT32_MIN for NaN and out-of-range values;
// only such a lane takes the careful path.
inline __m128i TruncatePair(Pair offsets) {
    const __m128i truncated = _mm_cvttpd_epi32(offsets);
    const __m128i indefinite = _mm_cmpeq_epi32(truncated, _mm_set1_epi32(INT32_MIN));
    if ((_mm_movemask_epi8(indefinite) & 0xFF) == 0) return truncated;
    double lanes[2];
    _mm_storeu_pd(lanes, offsets);
    return _mm_setr_epi32(TruncateToPixels(lanes[0]), TruncateToPixels(lanes[1]), 0, 0);
}

// Stores star (x, y) + offsets as one image point; 32-bit addition wraps
// as Displace does.
inline void StoreImage(const Star& star, Pair offsets, ImagePoint& image) {
    int32_t moved[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(moved),
                     _mm_add_epi32(_mm_setr_epi32(star.x, star.y, 0, 0), TruncatePair(offsets)));
    image.x = moved[0];
    image.y = moved[1];
    image.brightness = star.brightness;
}

}  // namespace pair_lanes
