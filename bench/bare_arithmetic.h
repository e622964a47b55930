#pragma once

// The floating-point work a frame cannot avoid: for every star four square
// roots and eight divisions, scalar, with nothing else around them.
struct BareInput {
    double dxA, dyA, dxB, dyB, qA, qB;
};

void BareArithmetic(const BareInput* input, int count, double* output);
