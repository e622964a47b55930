// The screensaver's settings: what the user chose in its dialog, kept per
// user (on Windows under HKEY_CURRENT_USER\Software\Orvelix, a DWORD each),
// and given to the animation when /s or /p starts it. A value that is
// missing or out of its range is its default, so a damaged store still
// starts the animation.
#pragma once

#include <cstdint>

#include "platform/win32.h"

enum SaverValue {
    SAVER_STARS,
    SAVER_PERIOD_MS,
    SAVER_MASS_THOUSANDTHS,
    SAVER_INTERVAL_MS,
    SAVER_SEED,
    SAVER_VALUE_COUNT
};

struct SaverValueRow {
    // The value's name in the store.
    const char* name;
    DWORD low;
    DWORD high;
    DWORD defaultValue;
};

extern const SaverValueRow SAVER_VALUES[SAVER_VALUE_COUNT];

struct SaverSettings {
    DWORD value[SAVER_VALUE_COUNT];
    // Without a seed every start has the field of its second.
    bool seedGiven;
};

SaverSettings DefaultSaverSettings();

// The settings from what the store holds: value i is values[i] where
// present[i], and its default where it is absent or out of range.
SaverSettings SaverSettingsFrom(const DWORD* values, const bool* present);

// Gives the animation its settings: stars, orbit period, lens mass and
// frame interval. The seed is SaverSeed's.
void UseSaverSettings(const SaverSettings& settings);

// The star field's seed: the one kept, else the calendar second.
uint32_t SaverSeed(const SaverSettings& settings);

// The settings this user keeps; the defaults where none are kept.
SaverSettings LoadSaverSettings();

// The settings dialog, owned by `owner` when it is a window; OK keeps what
// it shows, Cancel keeps nothing. Answers the exit code.
int ShowSaverSettings(HINSTANCE hInstance, HWND owner);
