/*
 * Turns stored numbers into settings the animation can run with, and hands them to the globals it
 * reads. SAVER_VALUES is the one table of names, limits and defaults, indexed by SaverValue, so
 * its rows must keep the enum's order. UseSaverSettings has to run before RunAnimation, which
 * reads the star count and timer period as it starts.
 */
#include "display/saver_settings.h"

#include "display/application.h"
#include "display/setting_values.h"
#include "sim/lens_orbit.h"
#include "sim/star_field.h"

const SaverValueRow SAVER_VALUES[SAVER_VALUE_COUNT] = {
    {"Stars", MIN_STAR_COUNT, MAX_STAR_COUNT, STAR_COUNT},
    {"PeriodMs", MIN_ORBIT_PERIOD_MS, MAX_ORBIT_PERIOD_MS, ORBIT_PERIOD_MS},
    {"MassThousandths", static_cast<DWORD>(MIN_LENS_MASS * 1000),
     static_cast<DWORD>(MAX_LENS_MASS * 1000), static_cast<DWORD>(LENS_MASS * 1000)},
    {"IntervalMs", MIN_TIMER_PERIOD_MS, MAX_TIMER_PERIOD_MS, TIMER_PERIOD_MS},
    {"Seed", 0, UINT32_MAX, 0},
};

SaverSettings DefaultSaverSettings() {
    SaverSettings settings{};
    for (int i = 0; i < SAVER_VALUE_COUNT; ++i) settings.value[i] = SAVER_VALUES[i].defaultValue;
    settings.seedGiven = false;
    return settings;
}

SaverSettings SaverSettingsFrom(const DWORD* values, const bool* present) {
    SaverSettings settings = DefaultSaverSettings();
    for (int i = 0; i < SAVER_VALUE_COUNT; ++i) {
        const SaverValueRow& row = SAVER_VALUES[i];
        // Both limits are allowed. An IntervalMs of 5 is below 10, so the default of 50 stays; the
        // other values are still taken.
        if (!present[i] || values[i] < row.low || values[i] > row.high) continue;
        settings.value[i] = values[i];
        if (i == SAVER_SEED) settings.seedGiven = true;
    }
    return settings;
}

void UseSaverSettings(const SaverSettings& settings) {
    starCount = static_cast<int>(settings.value[SAVER_STARS]);
    orbitPeriodMs = settings.value[SAVER_PERIOD_MS];
    SetLensMass(MassOfThousandths(settings.value[SAVER_MASS_THOUSANDTHS]));
    timerPeriodMs = settings.value[SAVER_INTERVAL_MS];
}

uint32_t SaverSeed(const SaverSettings& settings) {
    // The flag decides, not the number, since 0 is a seed like any other.
    return settings.seedGiven ? settings.value[SAVER_SEED] : CalendarSeconds();
}
