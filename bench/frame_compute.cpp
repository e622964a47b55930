// The frame's compute alone (lens placement and the mapping of every star),
// timed with the monotonic clock, so that the same source measures a native
// build and a wasm build side by side.
//   orvelix-frame-compute [WIDTH HEIGHT]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "sim/lens_orbit.h"
#include "sim/random.h"
#include "sim/star_field.h"

int main(int argc, char** argv) {
    screenWidth = argc == 3 ? std::atoi(argv[1]) : 1920;
    screenHeight = argc == 3 ? std::atoi(argv[2]) : 1080;
    if (screenWidth <= 0 || screenHeight <= 0) {
        std::fputs("usage: orvelix-frame-compute [WIDTH HEIGHT]\n", stderr);
        return 2;
    }
    SeedRandom(1766400000u);
    stars = new Star[STAR_COUNT];
    currentImages = new ImagePoint[IMAGE_COUNT];
    constexpr int WARM_UP_FRAMES = 200;
    constexpr int FRAMES = 4000;
    uint32_t elapsed = 0;
    for (int i = 0; i < WARM_UP_FRAMES; ++i, elapsed += 50) ComputeFrame(elapsed);
    // The best of five rounds: the least disturbed by the rest of the machine.
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < FRAMES; ++i, elapsed += 50) ComputeFrame(elapsed);
        const std::chrono::duration<double, std::micro> took =
            std::chrono::steady_clock::now() - start;
        if (took.count() / FRAMES < best) best = took.count() / FRAMES;
    }
    int32_t check = 0;
    for (int i = 0; i < IMAGE_COUNT; ++i) check ^= currentImages[i].x;
    std::printf("frame compute %dx%d: %.2f us per frame (check %d)\n", screenWidth, screenHeight,
                best, check);
    delete[] stars;
    delete[] currentImages;
    return 0;
}
