// The frame clock: each timer tick becomes a time since the first tick, the
// time an orbit angle, the angle the two lens positions, and the lenses a
// new frame of image points.
#pragma once

#include <cstdint>

#include "platform/win32.h"
#include "sim/star_field.h"

constexpr uint32_t ORBIT_PERIOD_MS = 10000;
constexpr double PI_APPROX = 3.14159;
constexpr double ANGULAR_RATE = 0.000628318;  // 2 x PI_APPROX / ORBIT_PERIOD_MS
constexpr double ORBIT_RADIUS_X = 256;
constexpr double ORBIT_RADIUS_Y = 64;
constexpr double LENS_A_PHASE_Y = 1.17809625;  // 3/8 x PI_APPROX
constexpr double LENS_B_PHASE_X = 3.14159;     // PI_APPROX
constexpr double LENS_B_PHASE_Y = 4.31968625;  // 11/8 x PI_APPROX

extern LensPoint lensA;
extern LensPoint lensB;
extern bool waitingForFirstTick;
extern uint32_t startTime;

// Puts the clock back to its state at process start: waiting for the first
// tick, both lenses at (0, 0).
void ResetFrameClock();

// The frame timer's callback.
void CALLBACK OnTimerTick(HWND hwnd, UINT message, UINT_PTR timerId, DWORD dwTime);

// Places both lenses on their orbit for `elapsed` milliseconds after the
// first tick, about the centre of the current screen.
void PlaceLenses(uint32_t elapsed);

// Computes the frame `elapsed` milliseconds after the first tick into
// currentImages and asks for a repaint of `hwnd`.
void UpdateFrame(HWND hwnd, uint32_t elapsed);
