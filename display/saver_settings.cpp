/*
 * Turns stored values into settings by the table's rows; a row that is skipped keeps what
 * Settings() gave it.
 */
#include "display/saver_settings.h"

Settings SaverSettingsFrom(const DWORD* values, const bool* present) {
    Settings settings;
    for (const SettingRow& row : SETTINGS) {
        if ((row.hosts & IN_SAVER) == 0 || !present[row.id]) continue;
        const DWORD value = values[row.id];
        // Both ends of the range are accepted, and an outlier is dropped, not clamped.
        if (value < row.range.low || value > row.range.high) continue;
        settings.value[row.id] = value;
        settings.given[row.id] = true;
    }
    return settings;
}

uint32_t SaverSeed(const Settings& settings) {
    return settings.given[SETTING_SEED] ? static_cast<uint32_t>(settings.value[SETTING_SEED])
                                        : CalendarSeconds();
}
