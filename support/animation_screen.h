// The program's state set up as WinMain leaves it when the loop starts, on
// the window system installed now: a shown full-screen window whose paints
// run the renderer, the random field of `seed` and both image buffers, and
// the frame clock waiting for its first tick. For tests and benchmarks that
// drive the simulation and the renderer themselves.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// Answers the window, or nullptr when it could not be made.
HWND StartAnimationWindow(int width, int height, uint32_t seed);
// Frees the arrays, resets the clock and puts the settings back to their
// defaults.
void StopAnimationWindow();
