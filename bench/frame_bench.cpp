// One frame of the animation, its paint, and the bare arithmetic a frame
// must do, on the same machine in one run. The frame should cost at most
// 1.3 times the bare arithmetic.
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

// A 1024 x 768 screen with the program's arrays and a shown window.
HWND StartScreen() {
    MemoryScreenSettings settings;
    settings.width = 1024;
    settings.height = 768;
    screen = MakeMemoryWindowSystem(settings);
    window_system::Install(screen.get());
    return StartAnimationWindow(1024, 768, 1766400000u);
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

void BM_UpdateFrame(benchmark::State& state) {
    HWND hwnd = StartScreen();
    uint32_t elapsed = 0;
    for (auto _ : state) {
        UpdateFrame(hwnd, elapsed);
        elapsed += 50;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * STAR_COUNT);
    StopScreen();
}
BENCHMARK(BM_UpdateFrame);

void BM_PaintFrame(benchmark::State& state) {
    HWND hwnd = StartScreen();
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
BENCHMARK(BM_PaintFrame);

// A whole frame as the running program makes it: the tick's computation and
// the paint, after a frame period's sleep, with whatever the caches lost in
// the meantime.
void BM_FrameAfterSleep(benchmark::State& state) {
    HWND hwnd = StartScreen();
    DWORD tick = 1000;
    OnTimerTick(hwnd, WM_TIMER, 1, tick);
    Paint(hwnd);
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto start = std::chrono::steady_clock::now();
        tick += 50;
        OnTimerTick(hwnd, WM_TIMER, 1, tick);
        Paint(hwnd);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    StopScreen();
}
BENCHMARK(BM_FrameAfterSleep)->UseManualTime()->Iterations(100);

void BM_BareArithmetic(benchmark::State& state) {
    // The same stars and the first frame's lenses.
    StartScreen();
    const LensPoint a{768, 443}, b{257, 325};
    std::vector<BareInput> input(STAR_COUNT);
    for (int i = 0; i < STAR_COUNT; ++i) {
        const double dxA = stars[i].x - a.x, dyA = stars[i].y - a.y;
        const double dxB = stars[i].x - b.x, dyB = stars[i].y - b.y;
        input[i] = BareInput{dxA, dyA, dxB, dyB, dxA * dxA + dyA * dyA, dxB * dxB + dyB * dyB};
    }
    std::vector<double> output(8 * STAR_COUNT);
    for (auto _ : state) {
        BareArithmetic(input.data(), STAR_COUNT, output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * STAR_COUNT);
    StopScreen();
}
BENCHMARK(BM_BareArithmetic);

}  // namespace

BENCHMARK_MAIN();
