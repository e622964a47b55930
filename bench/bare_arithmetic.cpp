#include "bench/bare_arithmetic.h"

#include <cmath>

namespace {

// The loop, inlined into each entry point so that each is compiled for its
// own instruction set; square roots and divisions round alike in all. Every
// column a parameter of its own, restricted, so that the compiler knows them
// apart without checks at run time (fourteen columns are more pairs than it
// checks) and takes as many stars at once as the vector unit holds.
inline __attribute__((always_inline)) void Columns(
    const double* __restrict dxA, const double* __restrict dyA, const double* __restrict dxB,
    const double* __restrict dyB, const double* __restrict qA, const double* __restrict qB,
    double* __restrict o0, double* __restrict o1, double* __restrict o2, double* __restrict o3,
    double* __restrict o4, double* __restrict o5, double* __restrict o6, double* __restrict o7,
    int count) {
    for (int i = 0; i < count; ++i) {
        const double rA = std::sqrt(qA[i]), sA = std::sqrt(qA[i] + 512.0);
        const double rB = std::sqrt(qB[i]), sB = std::sqrt(qB[i] + 512.0);
        o0[i] = dxA[i] / rA;
        o1[i] = dyA[i] / rA;
        o2[i] = dxB[i] / rB;
        o3[i] = dyB[i] / rB;
        o4[i] = sA / rA;
        o5[i] = dyA[i] / sA;
        o6[i] = sB / rB;
        o7[i] = dyB[i] / sB;
    }
}

inline __attribute__((always_inline)) void Loop(const BareColumns& in, int count,
                                                BareResults& out) {
    Columns(in.dxA.data(), in.dyA.data(), in.dxB.data(), in.dyB.data(), in.qA.data(), in.qB.data(),
            out.column[0].data(), out.column[1].data(), out.column[2].data(), out.column[3].data(),
            out.column[4].data(), out.column[5].data(), out.column[6].data(), out.column[7].data(),
            count);
}

}  // namespace

void BareArithmetic(const BareColumns& in, int count, BareResults& out) {
    Loop(in, count, out);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void BareArithmeticAvx2(const BareColumns& in, int count,
                                                        BareResults& out) {
    Loop(in, count, out);
}
#endif
