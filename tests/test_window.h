// A window on the in-memory window system whose paints run the renderer,
// and the program's arrays, for tests of the simulation and the renderer.
#pragma once

#include <gtest/gtest.h>

#include "tests/memory_screen.h"

class AnimationWindowTest : public ::testing::Test {
  protected:
    // A screen of `width` x `height` with the program's arrays and a
    // full-screen window already shown and painted once.
    void StartAnimation(int width, int height, COLORREF desktop = 0, uint32_t seed = 1);
    void SetUp() override;
    void TearDown() override;

    // Runs messages until a paint has been dispatched.
    void PumpOnePaint();
    // A repaint request followed by its paint.
    void Repaint();

    HWND hwnd = nullptr;
};

// Dispatches messages until GetMessageA returns WM_PAINT (dispatched too) or
// WM_QUIT; answers whether a paint came.
bool DispatchUntilPaint();
