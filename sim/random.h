// The program's own 15-bit random generator: the runtime library's rand of
// the target platform, reproduced exactly so that every build, whatever its
// C library, makes the same star field from the same seed.
#pragma once

#include <cstdint>

constexpr int RANDOM_MAX = 32767;

// Sets the generator's state; before any call the state is 1.
void SeedRandom(uint32_t seed);
// The next value, 0..RANDOM_MAX.
int RandomInt();
