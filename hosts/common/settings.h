// The settings as every host reads them: a value from text with the error
// a user reads, the rows a host offers, and what the window system's
// settings change of its answers.
#pragma once

#include <string>
#include <vector>

#include "display/settings.h"
#include "platform/core/adjusted_backend.h"

// Reads `text` into `settings` as `row` takes it on `host`; on failure
// `why` says what the value must be, as "takes a whole number from LOW to
// HIGH, not 'x'".
bool ReadSettingText(const SettingRow& row, SettingHost host, const std::string& text,
                     Settings& settings, std::string& why);

// The same for a command line's --NAME VALUE, which may be given once: on
// failure `error` names the option, as "--stars takes a whole number from
// LOW to HIGH, not 'x'" or "--stars is given twice".
bool ReadSettingOption(const SettingRow& row, SettingHost host, const std::string& value,
                       Settings& settings, std::string& error);

// The rows `host` offers, in the table's order.
std::vector<const SettingRow*> SettingsOn(SettingHost host);

// What the window system's settings change of its answers: the pixel size,
// the calendar second and the desktop colour.
window_system::Adjustments AdjustmentsOf(const Settings& settings);
