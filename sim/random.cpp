#include "sim/random.h"

namespace {
uint32_t randomState = 1;
}

void SeedRandom(uint32_t seed) {
    randomState = seed;
}

int RandomInt() {
    // Unsigned arithmetic wraps modulo 2^32, as the generator requires.
    randomState = randomState * 214013u + 2531011u;
    return static_cast<int>((randomState >> 16) & 0x7FFFu);
}
