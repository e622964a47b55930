// The mapping's two lanes in wasm SIMD: a pair of doubles, lens A's in the
// low lane and lens B's in the high one, with the few operations the
// mapping needs. Each lane rounds as the scalar operation does.
#pragma once

#include <cstdint>

#include "sim/star_field.h"

namespace pair_lanes {

using Pair = v128_t;
inline Pair MakePair(double low, double high) {
    return wasm_f64x2_make(low, high);
}
inline Pair Both(double value) {
    return wasm_f64x2_splat(value);
}
inline Pair Add(Pair a, Pair b) {
    return wasm_f64x2_add(a, b);
}
inline Pair Subtract(Pair a, Pair b) {
    return wasm_f64x2_sub(a, b);
}
inline Pair Multiply(Pair a, Pair b) {
    return wasm_f64x2_mul(a, b);
}
inline Pair Divide(Pair a, Pair b) {
    return wasm_f64x2_div(a, b);
}
inline Pair SquareRoot(Pair a) {
    return wasm_f64x2_sqrt(a);
}
inline Pair Lows(Pair a, Pair b) {
    return wasm_i64x2_shuffle(a, b, 0, 2);
}
inline Pair Highs(Pair a, Pair b) {
    return wasm_i64x2_shuffle(a, b, 1, 3);
}

// Whole-pixel offsets of two displacements at once, each as TruncateToPixels
// gives it. The browsers' own saturating conversion costs more than the rest
// of the mapping; truncating in doubles and reading the low bits is exact
// for every offset within 32 bits, and only NaN or a larger one takes the
// careful path.
inline v128_t TruncatePair(Pair offsets) {
    if (wasm_i64x2_bitmask(wasm_f64x2_lt(wasm_f64x2_abs(offsets), Both(2147483648.0))) != 3) {
        return wasm_i32x4_make(TruncateToPixels(wasm_f64x2_extract_lane(offsets, 0)),
                               TruncateToPixels(wasm_f64x2_extract_lane(offsets, 1)), 0, 0);
    }
    const Pair shifted = Add(wasm_f64x2_trunc(offsets), Both(INTEGER_IN_LOW_BITS));
    return wasm_i32x4_shuffle(shifted, shifted, 0, 2, 0, 2);
}

// Stores star (x, y) + offsets as one image point; 32-bit addition wraps
// as Displace does.
inline void StoreImage(const Star& star, Pair offsets, ImagePoint& image) {
    const v128_t moved =
        wasm_i32x4_add(wasm_i32x4_make(star.x, star.y, 0, 0), TruncatePair(offsets));
    image.x = wasm_i32x4_extract_lane(moved, 0);
    image.y = wasm_i32x4_extract_lane(moved, 1);
    image.brightness = star.brightness;
}

}  // namespace pair_lanes
