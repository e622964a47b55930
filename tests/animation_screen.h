// The program's state set up as WinMain leaves it when the loop starts, on
// a fresh in-memory screen: a shown full-screen window whose paints run the
// renderer, the random field of `seed` and both image buffers, and the
// frame clock waiting for its first tick. For tests and benchmarks that
// drive the simulation and the renderer themselves.
#pragma once

#include <cstdint>

#include "platform/memory/memory_window_system.h"

// Answers the window, or nullptr when it could not be made.
HWND StartAnimationScreen(int width, int height, COLORREF desktop, uint32_t seed);
// Frees the arrays, resets the clock and stops the window system.
void StopAnimationScreen();
