// The frame clock: the frame timer's callback turns each tick into a time
// since the first tick, has the simulation compute that frame, and asks for
// the repaint that draws it.
#pragma once

#include <cstdint>

#include "platform/win32.h"
#include "sim/lens_orbit.h"

extern bool waitingForFirstTick;
extern uint32_t startTime;

// Puts the clock back to its state at process start: waiting for the first
// tick, both lenses at (0, 0).
void ResetFrameClock();

// The frame timer's callback.
void CALLBACK OnTimerTick(HWND hwnd, UINT message, UINT_PTR timerId, DWORD dwTime);

// Computes the frame `elapsed` milliseconds after the first tick into
// currentImages and asks for a repaint of `hwnd`.
void UpdateFrame(HWND hwnd, uint32_t elapsed);
