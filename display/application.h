// The program's window: its class and window procedure, the message loop
// that carries ticks and paints, the closing keys, and the tear-down when
// the loop ends. The plain program's WinMain (winmain.cpp) starts it in a
// fixed order; orvelix.scr's front has an entry point of its own.
#pragma once

#include "platform/exit_codes.h"
#include "platform/win32.h"

constexpr UINT_PTR TIMER_ID = 1;
constexpr UINT TIMER_PERIOD_MS = 50;
constexpr UINT MIN_TIMER_PERIOD_MS = 10;
constexpr UINT MAX_TIMER_PERIOD_MS = 1000;
// The frame timer's period: TIMER_PERIOD_MS unless the host chose another.
extern UINT timerPeriodMs;
constexpr const char* WINDOW_CLASS_NAME = "ORVELIX";
constexpr WPARAM CLOSE_KEY = 0x78;  // lower-case x only
constexpr WPARAM ESCAPE_KEY = 27;

// A start-up that could not get its screen, its window or its memory exits
// with EXIT_FAILED; a normal close exits with the quit message's code, 0.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
void RegisterWindowClass(HINSTANCE hInstance);
// Registers a class with the animation window's record but `windowProc`,
// `className` and `background`, the brush its windows are filled with.
void RegisterAnimationClass(HINSTANCE hInstance, WNDPROC windowProc, LPCSTR className,
                            HBRUSH background);
LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The animation in `hwnd`, a shown window whose size is the screen's (the
// window system's screen, or the one the caller set in screenWidth and
// screenHeight), from its arrays to the end of the message loop. Answers
// the exit code; the arrays are freed and the timer is killed.
int RunAnimation(HWND hwnd);
