// The screensaver's settings: what the user chose in its dialog, kept per
// user (on Windows under HKEY_CURRENT_USER\Software\Orvelix, a DWORD for
// each setting the table keeps IN_SAVER), and given to the animation when
// /s or /p starts it. A value that is missing or out of its range is its
// default, so a damaged store still starts the animation.
#pragma once

#include <cstdint>

#include "display/settings.h"
#include "platform/win32.h"

// The settings from what the store holds: the value of setting i is
// values[i] where present[i] and in its range, else its default. Only the
// settings kept IN_SAVER are read.
Settings SaverSettingsFrom(const DWORD* values, const bool* present);

// The star field's seed: the one kept, else the calendar second.
uint32_t SaverSeed(const Settings& settings);

// The settings this user keeps; the defaults where none are kept.
Settings LoadSaverSettings();

// The settings dialog, owned by `owner` when it is a window; OK keeps what
// it shows, Cancel keeps nothing. Answers the exit code.
int ShowSaverSettings(HINSTANCE hInstance, HWND owner);
