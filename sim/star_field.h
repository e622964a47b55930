// The records every part of the program shares, the star field behind the
// lenses, and the two image buffers that carry frames to the renderer.
#pragma once

#include <cmath>
#include <cstdint>

// ORVELIX_PORTABLE_ARITHMETIC builds the plain C++ arithmetic that targets
// without SSE2 or wasm SIMD use, so that it can be tested where they exist.
#if !defined(ORVELIX_PORTABLE_ARITHMETIC) && \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define ORVELIX_HAS_SSE2 1
#include <emmintrin.h>
#elif !defined(ORVELIX_PORTABLE_ARITHMETIC) && defined(__wasm_simd128__)
#define ORVELIX_HAS_WASM_SIMD 1
#include <wasm_simd128.h>
#endif

// The field's size and the lenses' mass unless the host chose others.
constexpr int STAR_COUNT = 4028;
// Three images a star: primary, secondary of lens A, secondary of lens B.
constexpr int IMAGE_COUNT = 3 * STAR_COUNT;
constexpr int32_t BRIGHTNESS_BASE = 192;
constexpr int32_t BRIGHTNESS_MAX = 255;
constexpr double LENS_MASS = 32.0;
// The ranges a host may choose from.
constexpr int MIN_STAR_COUNT = 1;
constexpr int MAX_STAR_COUNT = 100000;
constexpr double MIN_LENS_MASS = 1.0;
constexpr double MAX_LENS_MASS = 1024.0;

// In the buffer that describes the screen, this position marks an entry of
// which nothing is on the screen.
constexpr int32_t ABSENT_COORDINATE = -1;

struct LensPoint {
    int32_t x;
    int32_t y;
};

struct ImagePoint {
    int32_t x;
    int32_t y;
    int32_t brightness;
};

struct Star {
    int32_t x;
    int32_t y;
    int32_t brightness;

    // A random star on the current screen: four draws of RandomInt.
    Star();

    // Where the two lenses put this star's three images.
    void ComputeImages(const LensPoint& lensA, const LensPoint& lensB, ImagePoint& primary,
                       ImagePoint& secondaryA, ImagePoint& secondaryB) const;
};

// The images of stars 0 .. count - 1 of `field`, each star's three as its
// ComputeImages gives them, into entry i of each of the three blocks; the
// stars far from both lenses are told apart first, so that only the others
// take the mapping's square roots and divisions, several stars at once.
void ComputeFieldImages(const Star* field, int count, const LensPoint& lensA,
                        const LensPoint& lensB, ImagePoint* primaries, ImagePoint* secondariesA,
                        ImagePoint* secondariesB);

extern int32_t screenWidth;
extern int32_t screenHeight;
// starCount stars; each image buffer holds 3 x starCount entries: the
// primaries, then lens A's, then lens B's secondary images, so an index
// always means the same image of one star.
extern int starCount;
extern Star* stars;
extern ImagePoint* currentImages;
extern ImagePoint* previousImages;

inline int ImageCount() {
    return 3 * starCount;
}

// The lenses' mass, LENS_MASS unless SetLensMass chose another.
double LensMass();
// Sets the mass, MIN_LENS_MASS to MAX_LENS_MASS, for every mapping after.
void SetLensMass(double mass);

// Converts a displacement to whole pixels: truncation toward zero, 0 for a
// value that is not a number, and the nearest 32-bit limit beyond them.
// It runs six times per star per frame. With SSE2 the processor's truncation
// is defined for every input and answers INT32_MIN for NaN and for values out
// of range, so only that answer needs a second look.
inline int32_t TruncateToPixels(double value) {
#if defined(ORVELIX_HAS_SSE2)
    const int32_t truncated = _mm_cvttsd_si32(_mm_set_sd(value));
    if (truncated != INT32_MIN) return truncated;
#endif
    if (value != value) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Adding 2^52 + 2^51 to a whole number below 2^51 in size leaves it, in
// two's complement, in the low 32 bits of the sum's encoding: wasm's own
// conversion of a double to an integer costs more than the mapping around
// it. Only the browser's build uses it.
[[maybe_unused]] constexpr double INTEGER_IN_LOW_BITS = 6755399441055744.0;

// A coordinate moved by a displacement truncated to whole pixels, wrapping
// as 32-bit screen coordinates do rather than overflowing.
inline int32_t Displace(int32_t coordinate, double offset) {
    return static_cast<int32_t>(static_cast<int64_t>(coordinate) + TruncateToPixels(offset));
}
