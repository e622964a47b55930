#include "sim/lens_orbit.h"

#include <cmath>

LensPoint lensA = {0, 0};
LensPoint lensB = {0, 0};

void PlaceLenses(uint32_t elapsed) {
    const double phi = static_cast<double>(elapsed % ORBIT_PERIOD_MS) * ANGULAR_RATE;
    const int32_t cx = screenWidth / 2;
    const int32_t cy = screenHeight / 2;
    lensA.x = Displace(cx, ORBIT_RADIUS_X * std::cos(phi));
    lensA.y = Displace(cy, ORBIT_RADIUS_Y * std::sin(phi + LENS_A_PHASE_Y));
    lensB.x = Displace(cx, ORBIT_RADIUS_X * std::cos(phi + LENS_B_PHASE_X));
    lensB.y = Displace(cy, ORBIT_RADIUS_Y * std::sin(phi + LENS_B_PHASE_Y));
}

void ComputeFrame(uint32_t elapsed) {
    PlaceLenses(elapsed);
    for (int i = 0; i < STAR_COUNT; ++i) {
        stars[i].ComputeImages(lensA, lensB, currentImages[PRIMARY_BLOCK + i],
                               currentImages[SECONDARY_A_BLOCK + i],
                               currentImages[SECONDARY_B_BLOCK + i]);
    }
}
