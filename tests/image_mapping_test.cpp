#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "sim/star_field.h"

namespace {

Star StarAt(int32_t x, int32_t y, int32_t brightness = 200) {
    screenWidth = screenHeight = 1;  // the draws are overwritten below
    Star star;
    star.x = x;
    star.y = y;
    star.brightness = brightness;
    return star;
}

struct Images {
    ImagePoint primary, secondaryA, secondaryB;
};

Images Map(const Star& star, LensPoint a, LensPoint b) {
    Images images{};
    star.ComputeImages(a, b, images.primary, images.secondaryA, images.secondaryB);
    return images;
}

}  // namespace

TEST(ComputeImages, FirstFrameTable) {
    const LensPoint lensA{768, 443}, lensB{257, 325};
    struct Row {
        int32_t x, y;
        int32_t px, py, ax, ay, bx, by;
    };
    const Row rows[] = {
        {778, 443, 785, 443, 761, 443, 257, 325}, {768, 453, 768, 460, 768, 436, 257, 325},
        {769, 443, 780, 443, 758, 443, 257, 325}, {760, 440, 753, 438, 775, 445, 257, 325},
        {800, 500, 801, 501, 768, 442, 257, 325}, {100, 100, 100, 100, 768, 443, 257, 325},
        {768, 443, 768, 443, 768, 443, 257, 325},
    };
    for (const Row& r : rows) {
        const Images im = Map(StarAt(r.x, r.y, 231), lensA, lensB);
        SCOPED_TRACE(::testing::Message() << "star (" << r.x << ", " << r.y << ")");
        EXPECT_EQ(im.primary.x, r.px);
        EXPECT_EQ(im.primary.y, r.py);
        EXPECT_EQ(im.secondaryA.x, r.ax);
        EXPECT_EQ(im.secondaryA.y, r.ay);
        EXPECT_EQ(im.secondaryB.x, r.bx);
        EXPECT_EQ(im.secondaryB.y, r.by);
        EXPECT_EQ(im.primary.brightness, 231);
        EXPECT_EQ(im.secondaryA.brightness, 231);
        EXPECT_EQ(im.secondaryB.brightness, 231);
    }
}

TEST(ComputeImages, StarOnLensBLeavesLensATermsAlone) {
    // The mirror of the last table row: lens B's terms are 0 / 0.
    const LensPoint lensA{768, 443}, lensB{257, 325};
    const Images on = Map(StarAt(257, 325), lensA, lensB);
    const Images near = Map(StarAt(257, 325), lensA, LensPoint{-100000, 325});
    EXPECT_EQ(on.secondaryB.x, 257);
    EXPECT_EQ(on.secondaryB.y, 325);
    EXPECT_EQ(on.primary.x, near.primary.x);  // only lens A pushes
    EXPECT_EQ(on.primary.y, near.primary.y);
    EXPECT_EQ(on.secondaryA.x, 768);
    EXPECT_EQ(on.secondaryA.y, 443);
}

TEST(ComputeImages, FarLensesUseSixtyFourBitSquares) {
    // 50000 pixels apart the squared distance exceeds 2^31; summed in 32
    // bits it would turn negative and the images would collapse onto the
    // star. The secondary image belongs just beside the lens.
    const Images im = Map(StarAt(10, 10), LensPoint{50010, 10}, LensPoint{10, 60010});
    EXPECT_EQ(im.secondaryA.x, 50010);
    EXPECT_EQ(im.secondaryA.y, 10);
    EXPECT_EQ(im.secondaryB.x, 10);
    EXPECT_EQ(im.secondaryB.y, 60010);
    EXPECT_EQ(im.primary.x, 10);  // pushes of 128 / 50000 px truncate to 0
    EXPECT_EQ(im.primary.y, 10);

    // Lenses at the ends of the 32-bit range stay defined and near the lens.
    const Images extreme =
        Map(StarAt(0, 0), LensPoint{INT32_MIN, INT32_MAX}, LensPoint{INT32_MAX, INT32_MIN});
    EXPECT_NEAR(extreme.secondaryA.x, INT32_MIN, 2);
    EXPECT_NEAR(extreme.secondaryA.y, INT32_MAX, 2);
    EXPECT_NEAR(extreme.secondaryB.x, INT32_MAX, 2);
    EXPECT_NEAR(extreme.secondaryB.y, INT32_MIN, 2);
}

TEST(TruncateToPixels, TruncatesTowardZeroAndIsDefinedEverywhere) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        int32_t pixels;
    };
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.999999, 0},
        {-0.999999, 0},
        {11.31, 11},
        {-255.9999999991, -255},
        {std::nan(""), 0},
        {-std::nan(""), 0},
        {inf, INT32_MAX},
        {-inf, INT32_MIN},
        {1e300, INT32_MAX},
        {-1e300, INT32_MIN},
        {2147483646.9, 2147483646},
        {-2147483648.9, INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(TruncateToPixels(c.value), c.pixels) << c.value;
}

namespace {

// The mapping written out one scalar step at a time, as a model to hold the
// program's version to.
int32_t ModelTruncate(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t ModelMove(int32_t coordinate, double offset) {
    return static_cast<int32_t>(static_cast<uint32_t>(coordinate) +
                                static_cast<uint32_t>(ModelTruncate(offset)));
}

// The exact integer sum of two squares, rounded once to double. Where the
// compiler has 128-bit integers any pair of 32-bit points is modelled;
// elsewhere only pairs whose sum fits in 64 bits.
#if defined(__SIZEOF_INT128__)
constexpr bool MODELS_EVERY_DISTANCE = true;
__extension__ typedef unsigned __int128 Wide;
double ModelSquared(int64_t dx, int64_t dy) {
    const Wide x = static_cast<Wide>(std::abs(dx)), y = static_cast<Wide>(std::abs(dy));
    return static_cast<double>(x * x + y * y);
}
#else
constexpr bool MODELS_EVERY_DISTANCE = false;
double ModelSquared(int64_t dx, int64_t dy) {
    return static_cast<double>(dx * dx + dy * dy);
}
#endif

bool Modelled(const Star& s, LensPoint lens) {
    const int64_t dx = int64_t{s.x} - lens.x, dy = int64_t{s.y} - lens.y;
    return MODELS_EVERY_DISTANCE ||
           (std::abs(dx) < (int64_t{1} << 31) && std::abs(dy) < (int64_t{1} << 31));
}

// `mass` as the program's mass setting gives it: k = 16 x mass.
Images Model(const Star& s, LensPoint a, LensPoint b, double mass = 32) {
    const double k = 16 * mass;
    const int64_t dxA = int64_t{s.x} - a.x, dyA = int64_t{s.y} - a.y;
    const int64_t dxB = int64_t{s.x} - b.x, dyB = int64_t{s.y} - b.y;
    const double qA = ModelSquared(dxA, dyA), qB = ModelSquared(dxB, dyB);
    const double rA = std::sqrt(qA), rB = std::sqrt(qB);
    const double sA = std::sqrt(qA + k), sB = std::sqrt(qB + k);
    const double mA = (sA - rA) * 0.5, nA = (sA + rA) * -0.5;
    const double mB = (sB - rB) * 0.5, nB = (sB + rB) * -0.5;
    const double fxA = static_cast<double>(dxA), fyA = static_cast<double>(dyA);
    const double fxB = static_cast<double>(dxB), fyB = static_cast<double>(dyB);
    Images im{};
    im.primary = {ModelMove(s.x, fxA * mA / rA + fxB * mB / rB),
                  ModelMove(s.y, fyA * mA / rA + fyB * mB / rB), s.brightness};
    im.secondaryA = {ModelMove(s.x, fxA * nA / rA), ModelMove(s.y, fyA * nA / rA), s.brightness};
    im.secondaryB = {ModelMove(s.x, fxB * nB / rB), ModelMove(s.y, fyB * nB / rB), s.brightness};
    return im;
}

bool Same(const ImagePoint& p, const ImagePoint& q) {
    return p.x == q.x && p.y == q.y && p.brightness == q.brightness;
}

// The field mapped as a frame maps it, all stars together: how many stars'
// images differ from those their own mapping gives.
int FieldMismatches(const std::vector<Star>& field, LensPoint a, LensPoint b) {
    const int n = static_cast<int>(field.size());
    std::vector<ImagePoint> images(3 * field.size());
    ComputeFieldImages(field.data(), n, a, b, images.data(), images.data() + n,
                       images.data() + 2 * n);
    int mismatches = 0;
    for (int i = 0; i < n; ++i) {
        const Images want = Map(field[i], a, b);
        if (Same(images[i], want.primary) && Same(images[n + i], want.secondaryA) &&
            Same(images[2 * n + i], want.secondaryB))
            continue;
        if (++mismatches <= 3)
            ADD_FAILURE() << "field star " << i << " (" << field[i].x << ", " << field[i].y
                          << ") lenses (" << a.x << ", " << a.y << ") (" << b.x << ", " << b.y
                          << "): primary (" << images[i].x << ", " << images[i].y << ") against ("
                          << want.primary.x << ", " << want.primary.y << ")";
    }
    return mismatches;
}

}  // namespace

TEST(ComputeImages, AgreesWithTheFormulasEverywhere) {
    struct Lenses {
        LensPoint a, b;
    };
    const Lenses pairs[] = {
        {{768, 443}, {257, 325}},
        {{960, 600}, {965, 598}},  // close together: both lenses push one star
        {{-40000, 7}, {123456, -99999}},
        {{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}},
    };
    std::vector<Star> field;
    // Every star within 20 pixels of either lens, on the centres included...
    for (const Lenses& l : pairs)
        for (const LensPoint& lens : {l.a, l.b})
            for (int64_t dy = -20; dy <= 20; ++dy)
                for (int64_t dx = -20; dx <= 20; ++dx)
                    field.push_back(StarAt(static_cast<int32_t>(std::clamp<int64_t>(
                                               lens.x + dx, INT32_MIN, INT32_MAX)),
                                           static_cast<int32_t>(std::clamp<int64_t>(
                                               lens.y + dy, INT32_MIN, INT32_MAX)),
                                           192 + static_cast<int32_t>(dx + 20)));
    // ...and stars spread over a large screen and far beyond it.
    uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1664525u + 1013904223u;
        const int32_t x = static_cast<int32_t>(state >> 8) % 50000 - 10000;
        state = state * 1664525u + 1013904223u;
        const int32_t y = static_cast<int32_t>(state >> 8) % 30000 - 10000;
        field.push_back(StarAt(x, y, 255));
    }
    field.push_back(StarAt(INT32_MIN, INT32_MIN));
    field.push_back(StarAt(INT32_MAX, INT32_MAX));

    int mismatches = 0;
    for (const Lenses& l : pairs) {
        for (const Star& s : field) {
            if (!Modelled(s, l.a) || !Modelled(s, l.b)) continue;
            const Images got = Map(s, l.a, l.b), want = Model(s, l.a, l.b);
            const bool same = Same(got.primary, want.primary) &&
                              Same(got.secondaryA, want.secondaryA) &&
                              Same(got.secondaryB, want.secondaryB);
            if (!same && ++mismatches <= 5)
                ADD_FAILURE() << "star (" << s.x << ", " << s.y << ") lenses (" << l.a.x << ", "
                              << l.a.y << ") (" << l.b.x << ", " << l.b.y << ")";
        }
        EXPECT_EQ(FieldMismatches(field, l.a, l.b), 0);
    }
    EXPECT_EQ(mismatches, 0);
}

// Most stars are far enough from both lenses for their images to follow
// from integer distances alone; these are the distances where that stops.
TEST(ComputeImages, AgreesWithTheFormulasWhereTheDistantStarsEnd) {
    struct Lenses {
        LensPoint a, b;
    };
    const Lenses pairs[] = {
        {{960, 600}, {965, 598}},  // together: their pushes add up to a pixel
        {{1000, 500}, {1400, 500}},
        {{0, 0}, {3000000, 0}},  // one lens beyond 2^20 pixels of every star
    };
    int checked = 0, mismatches = 0;
    for (const Lenses& l : pairs) {
        // Every star from 100 to 300 pixels of lens A...
        std::vector<Star> field;
        for (int64_t dy = -300; dy <= 300; ++dy)
            for (int64_t dx = -300; dx <= 300; ++dx) {
                const int64_t squared = dx * dx + dy * dy;
                if (squared >= 100 * 100 && squared <= 300 * 300)
                    field.push_back(
                        StarAt(static_cast<int32_t>(l.a.x + dx), static_cast<int32_t>(l.a.y + dy)));
            }
        // ...and along the rim of 2^20 pixels from it.
        for (int64_t k = -2000; k <= 2000; ++k)
            field.push_back(StarAt(static_cast<int32_t>(l.a.x + (int64_t{1} << 20) + k / 1000),
                                   static_cast<int32_t>(l.a.y + k)));
        for (const Star& s : field) {
            const Images got = Map(s, l.a, l.b), want = Model(s, l.a, l.b);
            ++checked;
            if (!(Same(got.primary, want.primary) && Same(got.secondaryA, want.secondaryA) &&
                  Same(got.secondaryB, want.secondaryB)) &&
                ++mismatches <= 5)
                ADD_FAILURE() << "star (" << s.x << ", " << s.y << ") lenses (" << l.a.x << ", "
                              << l.a.y << ") (" << l.b.x << ", " << l.b.y << ")";
        }
        EXPECT_EQ(FieldMismatches(field, l.a, l.b), 0);
    }
    EXPECT_GT(checked, 700000);
    EXPECT_EQ(mismatches, 0);
}

// Every mass from the lightest to the heaviest the settings allow, with
// decimals: stars all around each lens from on its centre to beyond where
// its pushes fall below a pixel (the heavier the lens, the farther), and
// the two lenses close enough for both to push one star.
TEST(ComputeImages, AgreesWithTheFormulasForEveryMass) {
    const double masses[] = {1, 1.5, 7.125, 32, 100.001, 333.333, 1023.999, 1024};
    struct Lenses {
        LensPoint a, b;
    };
    const Lenses pairs[] = {
        {{5000, 3000}, {5003, 2998}},
        {{5000, 3000}, {9000, 3000}},
        {{0, 0}, {3000000, 0}},
    };
    int checked = 0;
    for (const double mass : masses) {
        SetLensMass(mass);
        EXPECT_EQ(LensMass(), mass);
        // The distance a lens's push stays below a pixel from: 4 x mass.
        const double reach = 4 * mass;
        int mismatches = 0;
        for (const Lenses& l : pairs) {
            std::vector<Star> field;
            for (int64_t dy = -12; dy <= 12; ++dy)
                for (int64_t dx = -12; dx <= 12; ++dx)
                    field.push_back(
                        StarAt(static_cast<int32_t>(l.a.x + dx), static_cast<int32_t>(l.a.y + dy)));
            // Rings of whole radii around lens A, each star just inside and
            // just outside the circle, out to three times twice the reach.
            const int64_t outer = static_cast<int64_t>(6 * reach) + 20;
            const int64_t step = std::max<int64_t>(1, outer / 400);
            for (int64_t r = 1; r <= outer; r += step)
                for (int64_t dx = -r; dx <= r; dx += std::max<int64_t>(1, r / 24)) {
                    const int64_t dy = static_cast<int64_t>(std::sqrt(double(r * r - dx * dx)));
                    for (const int64_t y : {dy, dy + 1, -dy, -dy - 1})
                        field.push_back(StarAt(static_cast<int32_t>(l.a.x + dx),
                                               static_cast<int32_t>(l.a.y + y)));
                }
            for (const Star& s : field) {
                const Images got = Map(s, l.a, l.b), want = Model(s, l.a, l.b, mass);
                ++checked;
                if (!(Same(got.primary, want.primary) && Same(got.secondaryA, want.secondaryA) &&
                      Same(got.secondaryB, want.secondaryB)) &&
                    ++mismatches <= 3)
                    ADD_FAILURE() << "mass " << mass << " star (" << s.x << ", " << s.y
                                  << ") lenses (" << l.a.x << ", " << l.a.y << ") (" << l.b.x
                                  << ", " << l.b.y << ")";
            }
            EXPECT_EQ(FieldMismatches(field, l.a, l.b), 0) << "mass " << mass;
        }
        EXPECT_EQ(mismatches, 0) << "mass " << mass;
    }
    SetLensMass(LENS_MASS);
    EXPECT_GT(checked, 300000);
}

// A heavier lens pushes farther: at mass 1024 a star 1000 pixels from lens A
// is visibly moved, where at the default mass it stays on its pixel.
TEST(ComputeImages, HeavierLensesPushFarther) {
    const LensPoint a{0, 0}, b{1000000, 0};
    const Star star = StarAt(1000, 0);
    EXPECT_EQ(Map(star, a, b).primary.x, 1000);
    SetLensMass(1024);
    const Images heavy = Map(star, a, b);
    SetLensMass(LENS_MASS);
    // The push (s - r) / 2 with s = sqrt(1000^2 + 16384): 4.08 pixels out,
    // and the secondary image as far beyond the lens.
    EXPECT_EQ(heavy.primary.x, 1004);
    EXPECT_EQ(heavy.secondaryA.x, -4);
}
