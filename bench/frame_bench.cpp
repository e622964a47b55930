// One frame of the animation, its paint, and the bare arithmetic a frame
// must do, on the same machine in one run, for the default field and for
// the most stars the settings allow. The frame should cost at most 1.3
// times the bare arithmetic for as many stars.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "bench/bare_arithmetic.h"
#include "display/frame_clock.h"
#include "display/renderer.h"
#include "platform/core/damage_bands.h"
#include "platform/memory/memory_window_system.h"
#include "sim/lens_orbit.h"
#include "sim/star_field.h"
#include "support/animation_screen.h"
#include "support/lean_frame.h"

namespace {

std::unique_ptr<MemoryWindowSystem> screen;

// A screen (1024 x 768 unless given) with the program's arrays for `count`
// stars and a shown window.
HWND StartScreen(int count = STAR_COUNT, int width = 1024, int height = 768) {
    MemoryScreenSettings settings;
    settings.width = width;
    settings.height = height;
    screen = MakeMemoryWindowSystem(settings);
    window_system::Install(screen.get());
    starCount = count;
    return StartAnimationWindow(width, height, 1766400000u);
}

void StopScreen() {
    StopAnimationWindow();
    window_system::Install(nullptr);
    screen.reset();
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    PaintFrame(hdc);
    EndPaint(hwnd, &ps);
}

// The argument is the number of stars.
void BM_UpdateFrame(benchmark::State& state) {
    HWND hwnd = StartScreen(static_cast<int>(state.range(0)));
    uint32_t elapsed = 0;
    for (auto _ : state) {
        UpdateFrame(hwnd, elapsed);
        elapsed += 50;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * starCount);
    StopScreen();
}
BENCHMARK(BM_UpdateFrame)->Arg(STAR_COUNT)->Arg(MAX_STAR_COUNT);

// The arguments are the screen's width and height and the stars: the
// paint's cost should not grow with the screen, only with what changes.
// With the default field a larger screen is a thinner one; the stars in
// proportion to the screen's area keep the density of 4028 on 1024 x 768,
// up to the most the program takes (at 7680 x 4320, 100000 stars are 0.59
// of that density).
void BM_PaintFrame(benchmark::State& state) {
    HWND hwnd = StartScreen(static_cast<int>(state.range(2)), static_cast<int>(state.range(0)),
                            static_cast<int>(state.range(1)));
    DWORD tick = 1000;
    OnTimerTick(hwnd, WM_TIMER, 1, tick);
    Paint(hwnd);
    int64_t pixels = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tick += 50;
        OnTimerTick(hwnd, WM_TIMER, 1, tick);
        state.ResumeTiming();
        Paint(hwnd);
        pixels += 1;
    }
    state.SetItemsProcessed(pixels);
    StopScreen();
}
// The default field, then the default's density.
BENCHMARK(BM_PaintFrame)
    ->Args({1024, 768, STAR_COUNT})
    ->Args({1920, 1080, STAR_COUNT})
    ->Args({7680, 4320, STAR_COUNT})
    ->Args({1920, 1080, int64_t{STAR_COUNT} * 1920 * 1080 / (1024 * 768)})
    ->Args({3840, 2160, int64_t{STAR_COUNT} * 3840 * 2160 / (1024 * 768)})
    ->Args({7680, 4320, MAX_STAR_COUNT});

// What the frame after a sleep finds again in the caches: nothing more
// (SLEPT), or, to tell what the cold frame misses, the same time spun
// rather than slept (SPUN), or after the sleep the image buffers read
// (BUFFERS_READ) or the pixel under every image's last place read
// (PIXELS_READ).
enum Before { SLEPT, SPUN, BUFFERS_READ, PIXELS_READ };

volatile int64_t readSum;

void Prepare(Before before, std::chrono::milliseconds period, int width, int height) {
    if (before == SPUN) {
        const auto until = std::chrono::steady_clock::now() + period;
        while (std::chrono::steady_clock::now() < until) {
        }
        return;
    }
    if (period.count() > 0) std::this_thread::sleep_for(period);
    int64_t sum = 0;
    if (before == BUFFERS_READ)
        for (int i = 0; i < ImageCount(); ++i) sum += previousImages[i].x + currentImages[i].x;
    if (before == PIXELS_READ) {
        const uint32_t* pixels = screen->ScreenPixels();
        for (int i = 0; i < ImageCount(); ++i) {
            const ImagePoint& p = previousImages[i];
            if (p.x >= 0 && p.y >= 0 && p.x < width && p.y < height)
                sum += pixels[p.y * width + p.x];
        }
    }
    readSum = sum;
}

// A whole frame as the running program makes it: the tick's computation and
// the paint, after a frame period's sleep (cold: with whatever the caches
// lost in the meantime) or straight after the last (hot). The arguments are
// the milliseconds slept, the screen's width and height, and what comes
// before the frame; the counters split the frame into its computation and
// its paint.
void BM_FrameAfterSleep(benchmark::State& state) {
    const auto sleep = std::chrono::milliseconds(state.range(0));
    const int width = static_cast<int>(state.range(1));
    const int height = static_cast<int>(state.range(2));
    const auto before = static_cast<Before>(state.range(3));
    HWND hwnd = StartScreen(STAR_COUNT, width, height);
    DWORD tick = 1000;
    OnTimerTick(hwnd, WM_TIMER, 1, tick);
    Paint(hwnd);
    double compute = 0, paint = 0;
    for (auto _ : state) {
        Prepare(before, sleep, width, height);
        const auto start = std::chrono::steady_clock::now();
        tick += 50;
        OnTimerTick(hwnd, WM_TIMER, 1, tick);
        const auto computed = std::chrono::steady_clock::now();
        Paint(hwnd);
        const auto end = std::chrono::steady_clock::now();
        compute += std::chrono::duration<double, std::micro>(computed - start).count();
        paint += std::chrono::duration<double, std::micro>(end - computed).count();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["compute_us"] = compute / static_cast<double>(state.iterations());
    state.counters["paint_us"] = paint / static_cast<double>(state.iterations());
    StopScreen();
}
BENCHMARK(BM_FrameAfterSleep)
    ->ArgNames({"sleep_ms", "width", "height", "before"})
    ->Args({50, 1024, 768, SLEPT})
    ->Args({0, 1024, 768, SLEPT})
    ->Args({50, 1920, 1080, SLEPT})
    ->Args({50, 1920, 1080, SPUN})
    ->Args({50, 1920, 1080, BUFFERS_READ})
    ->Args({50, 1920, 1080, PIXELS_READ})
    ->Args({0, 1920, 1080, SLEPT})
    ->Args({50, 7680, 4320, SLEPT})
    ->Args({0, 7680, 4320, SLEPT})
    ->UseManualTime()
    ->Iterations(100);

// The floor of a frame's compute: the mapping's square roots and divisions
// for the same stars and the first frame's lenses, and nothing else.
// The argument is the number of stars. Hot, one mapping straight after the
// last; or in place, as a program at 20 frames a second maps its stars: each
// after a 50 ms sleep, timed alone, with what the caches lost meanwhile.
constexpr auto FRAME_PERIOD = std::chrono::milliseconds(50);
template <void (*Arithmetic)(const BareColumns&, int, BareResults&), bool afterSleep = false>
void BareArithmeticFloor(benchmark::State& state) {
    StartScreen(static_cast<int>(state.range(0)));
    const int count = starCount;
    const LensPoint a{768, 443}, b{257, 325};
    BareColumns in;
    for (int i = 0; i < count; ++i) {
        const double dxA = stars[i].x - a.x, dyA = stars[i].y - a.y;
        const double dxB = stars[i].x - b.x, dyB = stars[i].y - b.y;
        in.dxA.push_back(dxA);
        in.dyA.push_back(dyA);
        in.dxB.push_back(dxB);
        in.dyB.push_back(dyB);
        in.qA.push_back(dxA * dxA + dyA * dyA);
        in.qB.push_back(dxB * dxB + dyB * dyB);
    }
    BareResults out;
    for (std::vector<double>& column : out.column) column.resize(static_cast<size_t>(count));
    for (auto _ : state) {
        if (afterSleep) std::this_thread::sleep_for(FRAME_PERIOD);
        const auto start = std::chrono::steady_clock::now();
        Arithmetic(in, count, out);
        benchmark::ClobberMemory();
        if (afterSleep)
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * count);
    StopScreen();
}

void BM_BareArithmetic(benchmark::State& state) {
    BareArithmeticFloor<BareArithmetic>(state);
}
BENCHMARK(BM_BareArithmetic)->Arg(STAR_COUNT)->Arg(MAX_STAR_COUNT);
void BM_BareArithmeticAfterSleep(benchmark::State& state) {
    BareArithmeticFloor<BareArithmetic, true>(state);
}
BENCHMARK(BM_BareArithmeticAfterSleep)->Arg(STAR_COUNT)->UseManualTime()->Iterations(40);

#if defined(__x86_64__)
void BM_BareArithmeticAvx2(benchmark::State& state) {
    if (!__builtin_cpu_supports("avx2")) {
        state.SkipWithError("this CPU has no AVX2");
        return;
    }
    BareArithmeticFloor<BareArithmeticAvx2>(state);
}
BENCHMARK(BM_BareArithmeticAvx2)->Arg(STAR_COUNT)->Arg(MAX_STAR_COUNT);
void BM_BareArithmeticAvx2AfterSleep(benchmark::State& state) {
    if (!__builtin_cpu_supports("avx2")) {
        state.SkipWithError("this CPU has no AVX2");
        return;
    }
    BareArithmeticFloor<BareArithmeticAvx2, true>(state);
}
BENCHMARK(BM_BareArithmeticAvx2AfterSleep)->Arg(STAR_COUNT)->UseManualTime()->Iterations(40);
#endif

// A frame's changed rows of tiles joined into the damage a compositor is
// told of, as they come from a paint: row after row. The areas of 40
// frames of the default field at 1920x1080 are made beforehand; each
// iteration joins one frame's.
void BM_JoinInBands(benchmark::State& state) {
    const int width = 1920, height = 1080;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    LeanScreen lean;
    LeanStart(lean, pixels.data(), width, width, height, 777);
    std::vector<std::vector<RECT>> frames;
    std::vector<LeanRect> rows;
    for (uint32_t k = 1; k <= 40; ++k) {
        LeanFrame(lean, 50 * k);
        LeanTakeTouched(lean, rows);
        std::vector<RECT>& changed = frames.emplace_back();
        for (const LeanRect& r : rows)
            changed.push_back(RECT{r.left, r.top, r.left + r.width, r.top + r.height});
    }
    LeanStop(lean);
    std::vector<RECT> areas;
    size_t frame = 0, joined = 0;
    for (auto _ : state) {
        areas = frames[frame++ % frames.size()];
        window_system::JoinInBands(areas);
        joined += areas.size();
        benchmark::DoNotOptimize(areas.data());
    }
    state.counters["rectangles"] =
        static_cast<double>(joined) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_JoinInBands);

// The floor of a frame's paint: the pixel writes a frame must make, each
// moved image's old pixel cleared and its new one written, straight into a
// screen of the given size and nothing else (no calls, no tiles marked).
// The list of each frame's writes is made beforehand, untimed; the writes
// are timed in place, after a 50 ms sleep, as a program at 20 frames a
// second makes them. The arguments are the screen's width and height.
struct PixelWrite {
    uint32_t at;
    uint32_t pixel;
};
void BM_PixelWritesAfterSleep(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    StartScreen(STAR_COUNT, width, height);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    std::vector<PixelWrite> writes;
    const auto place = [&](const ImagePoint& p, uint32_t pixel) {
        if (p.x >= 0 && p.y >= 0 && p.x < width && p.y < height)
            writes.push_back(PixelWrite{static_cast<uint32_t>(p.y * width + p.x), pixel});
    };
    uint32_t elapsed = 0;
    ComputeFrame(elapsed);
    std::swap(previousImages, currentImages);
    size_t written = 0;
    for (auto _ : state) {
        elapsed += 50;
        ComputeFrame(elapsed);
        writes.clear();
        // Of writes in a row to one pixel only the last shows, as the
        // program and the lean frame leave them out.
        const ImagePoint* const from = previousImages;
        const ImagePoint* const to = currentImages;
        const int count = ImageCount();
        const auto moved = [&](int i) { return from[i].x != to[i].x || from[i].y != to[i].y; };
        const auto same = [](const ImagePoint& a, const ImagePoint& b) {
            return a.x == b.x && a.y == b.y;
        };
        for (int i = 0; i < count; ++i)
            if (moved(i) && !(i + 1 < count && moved(i + 1) && same(from[i + 1], from[i])))
                place(from[i], 0);
        for (int i = 0; i < count; ++i)
            if (moved(i) && !(i + 1 < count && moved(i + 1) && same(to[i + 1], to[i])))
                place(to[i], GreyOf(to[i].brightness));
        std::swap(previousImages, currentImages);
        std::this_thread::sleep_for(FRAME_PERIOD);
        const auto start = std::chrono::steady_clock::now();
        uint32_t* const screenPixels = pixels.data();
        for (const PixelWrite& w : writes) screenPixels[w.at] = w.pixel;
        benchmark::ClobberMemory();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        written += writes.size();
    }
    state.counters["writes"] =
        static_cast<double>(written) / static_cast<double>(state.iterations());
    StopScreen();
}
BENCHMARK(BM_PixelWritesAfterSleep)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Args({7680, 4320})
    ->UseManualTime()
    ->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
