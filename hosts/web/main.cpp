// The page's program: reads the page address's options, runs the animation
// on the canvas, and says on the page when it has ended.
#include <emscripten.h>

#include "platform/exit_codes.h"
#include "hosts/common/run_program.h"
#include "platform/web/web_window_system.h"

// clang-format off
// The calendar second given as ?test-seed=S, which also makes the clock
// virtual; -1 without it, -2 when it is not a whole number 0..4294967295.
EM_JS(double, web_test_seed, (), {
    const text = new URLSearchParams(window.location.search).get('test-seed');
    if (text === null) return -1;
    const digits = text.length > 0 && text.length <= 10 && [...text].every((c) => c >= '0' && c <= '9');
    if (!digits || Number(text) > 4294967295) return -2;
    return Number(text);
});

// One line over the canvas; the exit code goes to the console.
EM_JS(void, web_show_end, (int exitCode, const char* text), {
    const line = document.getElementById('status');
    line.textContent = UTF8ToString(text);
    line.hidden = false;
    console.log('orvelix: exit code ' + exitCode);
});
// clang-format on

int main() {
    const double seed = web_test_seed();
    if (seed == -2) {
        web_show_end(EXIT_BAD_ARGUMENTS,
                     "orvelix: test-seed must be a whole number from 0 to 4294967295.");
        return EXIT_BAD_ARGUMENTS;
    }
    WebOptions options;
    options.virtualClock = seed >= 0;
    options.seed = options.virtualClock ? static_cast<uint32_t>(seed) : 0;
    const int exitCode = RunProgramOnEveryScreen(*MakeWebWindowSystem(options));
    web_show_end(exitCode, exitCode == EXIT_ENDED
                               ? "The animation has ended. Reload the page to start it again."
                               : "The animation could not run. Reload the page to try again.");
    return exitCode;
}
