// The page's program: reads the page address's options, runs the animation
// on the canvas, and says on the page when it has ended.
#include <emscripten.h>

#include <memory>
#include <string>

#include "hosts/common/run_program.h"
#include "hosts/common/settings.h"
#include "platform/exit_codes.h"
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

// The value of the page address's parameter `name` copied into `buffer`
// (at most `size` - 1 bytes of UTF-8); its whole length, -1 when the
// address has none, or -2 when it has more than one.
EM_JS(int, web_parameter, (const char* name, char* buffer, int size), {
    const all = new URLSearchParams(window.location.search).getAll(UTF8ToString(name));
    if (all.length === 0) return -1;
    if (all.length > 1) return -2;
    const text = all[0];
    stringToUTF8(text, buffer, size);
    return lengthBytesUTF8(text);
});


// One line over the canvas; the exit code goes to the console, and so does
// the line when the animation could not run.
EM_JS(void, web_show_end, (int exitCode, const char* text), {
    const line = document.getElementById('status');
    line.textContent = UTF8ToString(text);
    line.hidden = false;
    if (exitCode !== 0) console.error(UTF8ToString(text));
    console.log('orvelix: exit code ' + exitCode);
});
// clang-format on

namespace {

// The settings the page address gives, as ?stars=500&pixel-size=2 (the
// pixel size, unless given, is the page's scale, as on every screen). On a
// bad value `error` says what is wrong.
bool ReadPageSettings(Settings& settings, std::string& error) {
    for (const SettingRow* setting : SettingsOn(ON_PAGE)) {
        const SettingRow& row = *setting;
        char value[64];
        const int length = web_parameter(row.name, value, sizeof value);
        if (length == -1) continue;
        std::string why;
        if (length == -2) why = "is given twice";
        // A longer value is no number or colour; its start shows it.
        if (why.empty() && length >= static_cast<int>(sizeof value) - 1)
            why = "takes a shorter value";
        if (why.empty() && ReadSettingText(row, ON_PAGE, value, settings, why)) continue;
        error = "orvelix: " + std::string(row.name) + " " + why + ".";
        return false;
    }
    return true;
}

}  // namespace

int main() {
    const double seed = web_test_seed();
    if (seed == -2) {
        web_show_end(EXIT_BAD_ARGUMENTS,
                     "orvelix: test-seed must be a whole number from 0 to 4294967295.");
        return EXIT_BAD_ARGUMENTS;
    }
    Settings settings;
    std::string error;
    if (!ReadPageSettings(settings, error)) {
        web_show_end(EXIT_BAD_ARGUMENTS, error.c_str());
        return EXIT_BAD_ARGUMENTS;
    }
    WebOptions options;
    options.virtualClock = seed >= 0;
    options.seed = options.virtualClock ? static_cast<uint32_t>(seed) : 0;
    const std::unique_ptr<window_system::Backend> page = MakeWebWindowSystem(options);
    const int exitCode = RunWithSettings(*page, settings);
    web_show_end(exitCode, exitCode == EXIT_ENDED
                               ? "The animation has ended. Reload the page to start it again."
                               : "The animation could not run. Reload the page to try again.");
    return exitCode;
}
