// One frame of the animation, its paint, and the bare arithmetic a frame
// must do, on the same machine in one run, for the default field and for
// the most stars the settings allow. The frame should cost at most 1.3
// times the bare arithmetic for as many stars.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "bench/bare_arithmetic.h"
#include "display/frame_clock.h"
#include "display/renderer.h"
#include "platform/memory/memory_window_system.h"
#include "sim/star_field.h"
#include "tests/animation_screen.h"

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

// The arguments are the screen's width and height: the paint's cost should
// not grow with the screen, only with what changes.
void BM_PaintFrame(benchmark::State& state) {
    HWND hwnd =
        StartScreen(STAR_COUNT, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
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
BENCHMARK(BM_PaintFrame)->Args({1024, 768})->Args({1920, 1080})->Args({7680, 4320});

// A whole frame as the running program makes it: the tick's computation and
// the paint, after a frame period's sleep (cold: with whatever the caches
// lost in the meantime) or straight after the last (hot). The arguments are
// the milliseconds slept and the screen's width and height; the counters
// split the frame into its computation and its paint.
void BM_FrameAfterSleep(benchmark::State& state) {
    const auto sleep = std::chrono::milliseconds(state.range(0));
    HWND hwnd =
        StartScreen(STAR_COUNT, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    DWORD tick = 1000;
    OnTimerTick(hwnd, WM_TIMER, 1, tick);
    Paint(hwnd);
    double compute = 0, paint = 0;
    for (auto _ : state) {
        if (sleep.count() > 0) std::this_thread::sleep_for(sleep);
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
    ->ArgNames({"sleep_ms", "width", "height"})
    ->Args({50, 1024, 768})
    ->Args({0, 1024, 768})
    ->Args({50, 1920, 1080})
    ->Args({0, 1920, 1080})
    ->Args({50, 7680, 4320})
    ->Args({0, 7680, 4320})
    ->UseManualTime()
    ->Iterations(100);

// The floor of a frame's compute: the mapping's square roots and divisions
// for the same stars and the first frame's lenses, and nothing else.
// The argument is the number of stars.
template <void (*Arithmetic)(const BareColumns&, int, BareResults&)>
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
        Arithmetic(in, count, out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
    StopScreen();
}

void BM_BareArithmetic(benchmark::State& state) {
    BareArithmeticFloor<BareArithmetic>(state);
}
BENCHMARK(BM_BareArithmetic)->Arg(STAR_COUNT)->Arg(MAX_STAR_COUNT);

#if defined(__x86_64__)
void BM_BareArithmeticAvx2(benchmark::State& state) {
    if (!__builtin_cpu_supports("avx2")) {
        state.SkipWithError("this CPU has no AVX2");
        return;
    }
    BareArithmeticFloor<BareArithmeticAvx2>(state);
}
BENCHMARK(BM_BareArithmeticAvx2)->Arg(STAR_COUNT)->Arg(MAX_STAR_COUNT);
#endif

}  // namespace

BENCHMARK_MAIN();
