#include "bench/bare_arithmetic.h"

#include <cmath>

void BareArithmetic(const BareInput* input, int count, double* output) {
    for (int i = 0; i < count; ++i) {
        const BareInput& in = input[i];
        const double rA = std::sqrt(in.qA), sA = std::sqrt(in.qA + 512.0);
        const double rB = std::sqrt(in.qB), sB = std::sqrt(in.qB + 512.0);
        double* out = output + 8 * i;
        out[0] = in.dxA / rA;
        out[1] = in.dyA / rA;
        out[2] = in.dxB / rB;
        out[3] = in.dyB / rB;
        out[4] = sA / rA;
        out[5] = in.dyA / sA;
        out[6] = sB / rB;
        out[7] = in.dyB / sB;
    }
}
