// The least the animation needs on a Wayland compositor, as the yardstick
// bench/wayland_cpu.sh holds the program to: a full-screen window, two
// shared-memory buffers of the screen's size, a sleep to the next 50 ms
// (one wake-up a frame), and each frame written straight into a buffer the
// compositor does not hold (support/lean_frame), which is committed with
// the touched tiles as its damage, joined into bands of rows as the
// program joins them. A buffer first takes from the other, which holds the
// frame last shown, only the tiles the frames it missed touched. No window
// system, no messages, no shadow of the screen.
//   orvelix-lean-wayland [SEED]   (default: the calendar second, as the program)
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/references/wayland_client.h"
#include "platform/core/damage_bands.h"
#include "support/lean_frame.h"

namespace {

// Past this many rectangles a buffer's missing tiles become its whole screen.
constexpr size_t MAX_MISSING = 1 << 16;

struct Missing {
    std::vector<LeanRect> rects;
    bool whole = false;
};

void CopyRects(const BenchWindow& w, int from, int to, const Missing& missing) {
    const auto copy = [&](const LeanRect& r) {
        for (int y = r.top; y < r.top + r.height; ++y) {
            const size_t at =
                static_cast<size_t>(y) * static_cast<size_t>(w.width) + static_cast<size_t>(r.left);
            std::memcpy(w.pixels[to] + at, w.pixels[from] + at,
                        static_cast<size_t>(r.width) * sizeof(uint32_t));
        }
    };
    if (missing.whole) {
        copy(LeanRect{0, 0, w.width, w.height});
        return;
    }
    for (const LeanRect& r : missing.rects) copy(r);
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t seed = 0;
    if (!LeanSeedFromArguments(argc, argv, seed)) {
        std::fputs("usage: orvelix-lean-wayland [SEED]\n", stderr);
        return 2;
    }
    BenchWindow w;
    if (!OpenBenchWindow(w, "orvelix-lean-wayland")) return 1;
    LeanScreen lean;
    Missing missing[2];
    int lastShown = -1;
    std::vector<LeanRect> rows;
    std::vector<RECT> bands;
    const uint64_t start = NowMs();
    uint64_t due = start + 50;
    for (;;) {
        const int made = FitBuffers(w);
        if (made < 0) {
            std::fputs("orvelix-lean-wayland: no shared memory for the screen's pixels\n", stderr);
            return 1;
        }
        if (made == 1) {
            // A new screen: its field from the start, on cleared buffers.
            if (lean.pixels != nullptr) LeanStop(lean);
            LeanStart(lean, w.pixels[0], w.width, w.width, w.height, seed);
            missing[0] = missing[1] = Missing{};
            lastShown = -1;
        }
        const int b = FreeBuffer(w, lastShown);
        if (b >= 0) {
            const int other = 1 - b;
            if (lastShown == other) CopyRects(w, other, b, missing[b]);
            missing[b].rects.clear();  // keeping its capacity, as every frame needs
            missing[b].whole = false;
            lean.pixels = w.pixels[b];
            LeanFrame(lean, static_cast<uint32_t>(NowMs() - start - 50));
            LeanTakeTouched(lean, rows);
            if (!rows.empty()) {
                bands.clear();
                for (const LeanRect& r : rows)
                    bands.push_back(RECT{r.left, r.top, r.left + r.width, r.top + r.height});
                window_system::JoinInBands(bands);
                ShowBuffer(w, b, bands.data(), bands.size());
                lastShown = b;
                Missing& m = missing[other];
                if (!m.whole) m.rects.insert(m.rects.end(), rows.begin(), rows.end());
                if (m.rects.size() > MAX_MISSING) m = Missing{{}, true};
            }
        }
        if (!SleepToFrame(w, due)) return 1;
        due += 50;
    }
}
