// The lens orbit: a time since the first tick becomes an orbit angle, the
// angle the two lens positions, and the lenses a new frame of image points.
// Arithmetic only; the frame timer in display/ decides when a frame is due.
#pragma once

#include <cstdint>

#include "sim/star_field.h"

constexpr uint32_t ORBIT_PERIOD_MS = 10000;
constexpr double PI_APPROX = 3.14159;
constexpr double ANGULAR_RATE = 0.000628318;  // 2 x PI_APPROX / ORBIT_PERIOD_MS
// The periods a host may choose from.
constexpr uint32_t MIN_ORBIT_PERIOD_MS = 1000;
constexpr uint32_t MAX_ORBIT_PERIOD_MS = 600000;
constexpr double ORBIT_RADIUS_X = 256;
constexpr double ORBIT_RADIUS_Y = 64;
constexpr double LENS_A_PHASE_Y = 1.17809625;  // 3/8 x PI_APPROX
constexpr double LENS_B_PHASE_X = 3.14159;     // PI_APPROX
constexpr double LENS_B_PHASE_Y = 4.31968625;  // 11/8 x PI_APPROX

extern LensPoint lensA;
extern LensPoint lensB;
// One orbit's length: ORBIT_PERIOD_MS unless the host chose another.
extern uint32_t orbitPeriodMs;

// Places both lenses on their orbit for `elapsed` milliseconds after the
// first tick, about the centre of the current screen.
void PlaceLenses(uint32_t elapsed);

// Places the lenses for `elapsed` and maps every star into currentImages.
void ComputeFrame(uint32_t elapsed);
