// The browser window system: the program on a page's canvas, through
// Emscripten.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/window_system.h"

struct WebOptions {
    // Starts the program at this calendar second and runs its clock only as
    // far as the page allows (the page's orvelixTest.runTo), for checking
    // frames one by one.
    bool virtualClock = false;
    // Answers `seed` as the calendar second at every start, so that the
    // field is the page address's after a new size too.
    bool fixedCalendar = false;
    uint32_t seed = 0;
};

// The page's canvases as the screen, sized to the browser window each time
// the program starts; a new size of the browser window asks for a new start.
std::unique_ptr<window_system::Backend> MakeWebWindowSystem(const WebOptions& options);
