// orvelix-orbit-table: the lens positions and a digest of every image point
// for each millisecond of one orbit, so that two builds can be compared
// frame by frame: the same lines mean the same pixels.
//   orvelix-orbit-table WIDTH HEIGHT SEED
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "sim/lens_orbit.h"
#include "sim/random.h"
#include "sim/star_field.h"

namespace {

bool ParseNumber(const char* text, unsigned long maximum, unsigned long& value) {
    if (*text < '0' || *text > '9' || std::strlen(text) > 10) return false;
    char* end = nullptr;
    value = std::strtoul(text, &end, 10);
    return *end == '\0' && value <= maximum;
}

// FNV-1a over the coordinates and brightness of every image point.
uint64_t Digest(const ImagePoint* images) {
    uint64_t hash = 14695981039346656037u;
    for (int i = 0; i < IMAGE_COUNT; ++i) {
        for (int32_t word : {images[i].x, images[i].y, images[i].brightness}) {
            for (int shift = 0; shift < 32; shift += 8) {
                hash ^= (static_cast<uint32_t>(word) >> shift) & 0xFFu;
                hash *= 1099511628211u;
            }
        }
    }
    return hash;
}

void PrintFrame(uint32_t elapsed) {
    ComputeFrame(elapsed);
    std::printf("%u %d %d %d %d %016llx\n", elapsed, lensA.x, lensA.y, lensB.x, lensB.y,
                static_cast<unsigned long long>(Digest(currentImages)));
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long width = 0, height = 0, seed = 0;
    if (argc != 4 || !ParseNumber(argv[1], 16384, width) || !ParseNumber(argv[2], 16384, height) ||
        !ParseNumber(argv[3], 4294967295u, seed) || width == 0 || height == 0) {
        std::fputs("usage: orvelix-orbit-table WIDTH HEIGHT SEED (sides 1..16384)\n", stderr);
        return 2;
    }
    screenWidth = static_cast<int32_t>(width);
    screenHeight = static_cast<int32_t>(height);
    SeedRandom(static_cast<uint32_t>(seed));
    stars = new Star[STAR_COUNT];
    currentImages = new ImagePoint[IMAGE_COUNT];
    for (uint32_t elapsed = 0; elapsed < ORBIT_PERIOD_MS; ++elapsed) PrintFrame(elapsed);
    // The tick count wraps after 49.7 days; so does the time since the first tick.
    PrintFrame(4294967295u);
    delete[] stars;
    delete[] currentImages;
    return 0;
}
