// The browser host: the program on a page's canvas, through Emscripten.
#pragma once

#include <cstdint>

struct WebOptions {
    // Starts the program at this calendar second and runs its clock only as
    // far as the page allows (the page's orvelixTest.runTo), for checking
    // frames one by one.
    bool virtualClock = false;
    uint32_t seed = 0;
};

// Runs the program on the canvas until it ends; a new size of the browser
// window starts it again on that size. Answers the program's exit code.
int RunOnWeb(const WebOptions& options);
