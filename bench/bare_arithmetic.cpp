#include "bench/bare_arithmetic.h"

#include <cmath>

namespace {

// The loop, inlined into each entry point so that each is compiled for its
// own instruction set; square roots and divisions round alike in all.
inline __attribute__((always_inline)) void Loop(const BareColumns& in, int count,
                                                BareResults& out) {
    const double* __restrict dxA = in.dxA.data();
    const double* __restrict dyA = in.dyA.data();
    const double* __restrict dxB = in.dxB.data();
    const double* __restrict dyB = in.dyB.data();
    const double* __restrict qA = in.qA.data();
    const double* __restrict qB = in.qB.data();
    double* __restrict o[8];
    for (int k = 0; k < 8; ++k) o[k] = out.column[k].data();
    for (int i = 0; i < count; ++i) {
        const double rA = std::sqrt(qA[i]), sA = std::sqrt(qA[i] + 512.0);
        const double rB = std::sqrt(qB[i]), sB = std::sqrt(qB[i] + 512.0);
        o[0][i] = dxA[i] / rA;
        o[1][i] = dyA[i] / rA;
        o[2][i] = dxB[i] / rB;
        o[3][i] = dyB[i] / rB;
        o[4][i] = sA / rA;
        o[5][i] = dyA[i] / sA;
        o[6][i] = sB / rB;
        o[7][i] = dyB[i] / sB;
    }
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
