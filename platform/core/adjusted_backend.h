// A window system shown through another with a few of its answers changed
// by the host: a larger pixel, a chosen calendar second, a chosen desktop
// colour. The program sees a screen of ceil(W / N) x ceil(H / N) pixels, and
// each pixel it sets is shown as an N x N block of the inner window system's
// screen, the last row and column of blocks cut at its edge.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/window_system.h"

namespace window_system {

struct Adjustments {
    // Screen pixels a side for each of the program's, 1 or more.
    int pixelSize = 1;
    bool calendarSecondsGiven = false;
    uint32_t calendarSeconds = 0;
    bool desktopColourGiven = false;
    COLORREF desktopColour = 0;
};

// Whether `adjustments` change anything.
bool Adjusts(const Adjustments& adjustments);

// `inner` with `adjustments`; `inner` must outlive it.
std::unique_ptr<Backend> MakeAdjustedBackend(Backend& inner, const Adjustments& adjustments);

}  // namespace window_system
