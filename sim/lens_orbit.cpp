/*
 * Turns elapsed time into two lens positions around the screen centre and maps the stars through
 * them into currentImages.
 */
#include "sim/lens_orbit.h"

#include <cmath>

LensPoint lensA = {0, 0};
LensPoint lensB = {0, 0};
uint32_t orbitPeriodMs = ORBIT_PERIOD_MS;

void PlaceLenses(uint32_t elapsed) {
    // The rate scaled to the period, so that the default's rate is exactly
    // ANGULAR_RATE.
    const double rate = ANGULAR_RATE * (10000.0 / static_cast<double>(orbitPeriodMs));
    // The remainder keeps phi within one turn: at the default period, 12500 ms counts as 2500 and
    // gives 1.570795.
    const double phi = static_cast<double>(elapsed % orbitPeriodMs) * rate;
    const int32_t cx = screenWidth / 2;
    const int32_t cy = screenHeight / 2;
    lensA.x = Displace(cx, ORBIT_RADIUS_X * std::cos(phi));
    lensA.y = Displace(cy, ORBIT_RADIUS_Y * std::sin(phi + LENS_A_PHASE_Y));
    lensB.x = Displace(cx, ORBIT_RADIUS_X * std::cos(phi + LENS_B_PHASE_X));
    lensB.y = Displace(cy, ORBIT_RADIUS_Y * std::sin(phi + LENS_B_PHASE_Y));
}

void ComputeFrame(uint32_t elapsed) {
    PlaceLenses(elapsed);
    ImagePoint* const primaries = currentImages;
    // With 4028 stars the three blocks start at entries 0, 4028 and 8056.
    ComputeFieldImages(stars, starCount, lensA, lensB, primaries, primaries + starCount,
                       primaries + 2 * starCount);
}
