// The page's program: reads the page address's options, runs the animation
// on the canvas, and says on the page when it has ended.
#include <emscripten.h>

#include <ctime>
#include <memory>
#include <string>

#include "hosts/common/frame_rate_label.h"
#include "hosts/common/run_program.h"
#include "hosts/common/settings.h"
#include "platform/exit_codes.h"
#include "platform/posix/printable.h"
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
// address has none, or -2 when it has more than one. A control character
// (%00, %0A) comes as \xNN, which no value takes, so that the value is
// refused whole and shown as it is, not cut where a C string would end.
EM_JS(int, web_parameter, (const char* name, char* buffer, int size), {
    const all = new URLSearchParams(window.location.search).getAll(UTF8ToString(name));
    if (all.length === 0) return -1;
    if (all.length > 1) return -2;
    const text = [...all[0]].map((c) => {
        const n = c.charCodeAt(0);
        return n < 32 || n === 127 ? String.fromCharCode(92) + 'x' + n.toString(16).toUpperCase().padStart(2, '0') : c;
    }).join(String());
    stringToUTF8(text, buffer, size);
    return lengthBytesUTF8(text);
});

// The name of the page address's first parameter that is none of `known`
// (names joined by commas) copied into `buffer` as web_parameter copies a
// value; -1 when every one is known.
EM_JS(int, web_unknown_parameter, (const char* known, char* buffer, int size), {
    const names = UTF8ToString(known).split(',');
    for (const name of new URLSearchParams(window.location.search).keys()) {
        if (names.includes(name)) continue;
        const shown = [...name].map((c) => {
            const n = c.charCodeAt(0);
            return n < 32 || n === 127 ? String.fromCharCode(92) + 'x' + n.toString(16).toUpperCase().padStart(2, '0') : c;
        }).join(String());
        stringToUTF8(shown, buffer, size);
        return lengthBytesUTF8(shown);
    }
    return -1;
});

// Puts `name`=`value` in the page's address where it has none, in place
// (no new history entry), so that a copied link shows the same field.
EM_JS(void, web_keep_in_address, (const char* name, const char* value), {
    const parameters = new URLSearchParams(window.location.search);
    if (parameters.has(UTF8ToString(name))) return;
    parameters.set(UTF8ToString(name), UTF8ToString(value));
    history.replaceState(history.state, document.title, '?' + parameters.toString() + window.location.hash);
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

// The page's own parameters beside the settings: the frame rate's label
// and the tests' virtual clock.
constexpr const char* FRAME_RATE_PARAMETER = "fps";
constexpr const char* TEST_SEED_PARAMETER = "test-seed";

// The one parameter of the address that is no setting nor the page's
// own; on one, `error` names it and what the page takes.
bool CheckParameterNames(std::string& error) {
    std::string known = std::string(FRAME_RATE_PARAMETER) + "," + TEST_SEED_PARAMETER;
    std::string listed;
    for (const SettingRow* row : SettingsOn(ON_PAGE)) {
        known += std::string(",") + row->name;
        listed += std::string(row->name) + ", ";
    }
    listed.resize(listed.size() - 2);
    char name[64];
    const int length = web_unknown_parameter(known.c_str(), name, sizeof name);
    if (length < 0) return true;
    std::string shown = name;
    if (length >= static_cast<int>(sizeof name) - 1) shown += "...";
    error = "orvelix: " + Quoted(shown) + " is not a setting; the page takes " + listed + " and " +
            FRAME_RATE_PARAMETER + ".";
    return false;
}

// ?fps=1 shows the frame rate, ?fps=0 or none does not.
bool ReadFrameRateParameter(bool& shown, std::string& error) {
    char value[8];
    const int length = web_parameter(FRAME_RATE_PARAMETER, value, sizeof value);
    shown = false;
    if (length == -1) return true;
    if (length == 1 && (value[0] == '0' || value[0] == '1')) {
        shown = value[0] == '1';
        return true;
    }
    error = length == -2 ? "orvelix: fps is given twice."
                         : "orvelix: fps takes 0 or 1, not " + Quoted(value) + ".";
    return false;
}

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
    const double seed = web_test_seed();  // the test's virtual clock
    if (seed == -2) {
        web_show_end(EXIT_BAD_ARGUMENTS,
                     "orvelix: test-seed must be a whole number from 0 to 4294967295.");
        return EXIT_BAD_ARGUMENTS;
    }
    Settings settings;
    std::string error;
    bool showFrameRate = false;
    if (!CheckParameterNames(error) || !ReadPageSettings(settings, error) ||
        !ReadFrameRateParameter(showFrameRate, error)) {
        web_show_end(EXIT_BAD_ARGUMENTS, error.c_str());
        return EXIT_BAD_ARGUMENTS;
    }
    // On the background chosen, else on the page's black.
    ShowFrameRate(showFrameRate, settings.given[SETTING_BACKGROUND]
                                     ? static_cast<uint32_t>(settings.value[SETTING_BACKGROUND])
                                     : 0);
    WebOptions options;
    options.virtualClock = seed >= 0;
    // The field drawn is the calendar second's unless a seed is given: that
    // second is taken once, kept for every new start, and put in the
    // address, so that a copied link shows the same field.
    options.fixedCalendar = !options.virtualClock;
    options.seed = options.virtualClock ? static_cast<uint32_t>(seed)
                                        : static_cast<uint32_t>(std::time(nullptr));
    const uint64_t drawn =
        settings.given[SETTING_SEED] ? settings.value[SETTING_SEED] : uint64_t{options.seed};
    web_keep_in_address("seed", std::to_string(drawn).c_str());
    const std::unique_ptr<window_system::Backend> page = MakeWebWindowSystem(options);
    const int exitCode = RunWithSettings(*page, settings);
    web_show_end(exitCode, exitCode == EXIT_ENDED
                               ? "The animation has ended. Reload the page to start it again."
                               : "The animation could not run. Reload the page to try again.");
    return exitCode;
}
