// The animation's settings as users give them, on every host: the
// program's own (stars, orbit period, lens mass, frame interval) and the
// window system's (pixel size, seed, background). Each is read from text
// against its range; with none given the program is exactly the default.
#pragma once

#include <cstdint>
#include <string>

#include "display/setting_values.h"
#include "platform/core/adjusted_backend.h"

struct Settings {
    int stars;
    uint32_t periodMs;
    double mass;
    UINT intervalMs;
    // The pixel size, the calendar second (the seed) and the background.
    window_system::Adjustments adjustments;

    Settings();
};

struct SettingRow {
    // The option's name without dashes, as in --stars and ?stars=.
    const char* name;
    // What its value is called in the usage, as "N".
    const char* valueName;
    // What it does, one line, for --help.
    const char* help;
    // Reads `text` into `settings`; on failure `why` says what the value
    // must be, as "takes a whole number from 1 to 100000, not 'x'".
    bool (*read)(const std::string& text, Settings& settings, std::string& why);
};

extern const SettingRow SETTINGS[];
extern const int SETTING_COUNT;

// The row called `name`, or nullptr.
const SettingRow* FindSetting(const std::string& name);

// Six hex digits RRGGBB, as 0x00RRGGBB.
bool ReadColour(const std::string& text, uint32_t& colour);

// Gives the program its settings; the window system's are for whoever
// makes it (MakeAdjustedBackend).
void ApplyProgramSettings(const Settings& settings);
