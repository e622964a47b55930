/*
 * Wraps the settings table's own reader with messages for the user, picks the rows a host offers,
 * and carries the screen's settings over to the window system's adjustments.
 */
#include "hosts/common/settings.h"

#include "platform/posix/printable.h"

bool ReadSettingText(const SettingRow& row, SettingHost host, const std::string& text,
                     Settings& settings, std::string& why) {
    if (ReadSetting(row, host, text, settings)) return true;
    why = "takes " + SettingTakes(row, host) + ", not " + Quoted(text);
    return false;
}

bool ReadSettingOption(const SettingRow& row, SettingHost host, const std::string& value,
                       Settings& settings, std::string& error) {
    // The repeat is known only by this flag, so code that sets a value by another route has to set
    // the flag too, as TakeDelay does for the interval.
    if (settings.given[row.id]) {
        error = "--" + std::string(row.name) + " is given twice";
        return false;
    }
    std::string why;
    if (ReadSettingText(row, host, value, settings, why)) return true;
    error = "--" + std::string(row.name) + " " + why;
    return false;
}

std::vector<const SettingRow*> SettingsOn(SettingHost host) {
    std::vector<const SettingRow*> rows;
    // hosts is a set of bits, so one row may serve several hosts. The pointers lead into SETTINGS
    // itself; nothing is copied.
    for (const SettingRow& row : SETTINGS)
        if ((row.hosts & host) != 0) rows.push_back(&row);
    return rows;
}

window_system::Adjustments AdjustmentsOf(const Settings& settings) {
    window_system::Adjustments a;
    // The pixel size has no "given" flag here, unlike the other two; RunWithSettings replaces it
    // with the screen's scale when it was not given.
    a.pixelSize = static_cast<int>(settings.value[SETTING_PIXEL_SIZE]);
    a.calendarSecondsGiven = settings.given[SETTING_SEED];
    a.calendarSeconds = static_cast<uint32_t>(settings.value[SETTING_SEED]);
    a.desktopColourGiven = settings.given[SETTING_BACKGROUND];
    a.desktopColour =
        window_system::FromPixel(static_cast<uint32_t>(settings.value[SETTING_BACKGROUND]));
    return a;
}
