// The least a 20 frames-a-second animation can cost on a Wayland compositor:
// a full-screen xdg-shell window that wakes once every 50 ms (and not for
// the compositor's events, which it reads then), writes one 8 x 8 square
// into a wl_shm buffer the compositor does not hold and commits it with that
// square as its damage.
// bench/wayland_cpu.sh measures it as it measures the program.
#include "bench/references/wayland_client.h"

int main() {
    BenchWindow w;
    if (!OpenBenchWindow(w, "wayland-present-floor")) return 1;
    uint64_t next = NowMs() + 50;
    for (uint32_t frame = 0;; ++frame) {
        if (FitBuffers(w) < 0) return 1;
        const int free = FreeBuffer(w, -1);
        if (free >= 0) {
            // One square, grey to white and back, as a star changes.
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    w.pixels[free][static_cast<size_t>(y) * w.width + x] =
                        (frame & 1) ? 0xFFFFFF : 0;
            const RECT square{0, 0, 8, 8};
            ShowBuffer(w, free, &square, 1);
        }
        if (!SleepToFrame(w, next)) return 1;
        next += 50;
    }
}
