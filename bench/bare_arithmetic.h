#pragma once

#include <vector>

// The floating-point work a frame cannot avoid: for every star four square
// roots and eight divisions, with nothing else around them. Each quantity
// in an array of its own, so that the compiler can take as many stars at
// once as the vector unit holds.
struct BareColumns {
    std::vector<double> dxA, dyA, dxB, dyB, qA, qB;
};
struct BareResults {
    std::vector<double> column[8];
};

void BareArithmetic(const BareColumns& in, int count, BareResults& out);
#if defined(__x86_64__)
// The same at AVX2's width; only for a CPU that has it.
void BareArithmeticAvx2(const BareColumns& in, int count, BareResults& out);
#endif
