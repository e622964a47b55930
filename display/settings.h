// The animation's settings, every one in one table: its name, what its
// value is called, its kind and range, its default, its help line, and the
// hosts that offer it (orvelix's and orvelix-render's command lines, the
// page's address, orvelix.scr's registry values and dialog, xscreensaver's
// settings page). Help, usage, range errors and the dialog's messages are
// made from the rows; the manuals and the settings page are checked
// against them. With none given the program is exactly the default.
#pragma once

#include <cstdint>
#include <string>

enum SettingId {
    SETTING_STARS,
    SETTING_PERIOD,
    SETTING_MASS,
    SETTING_INTERVAL,
    SETTING_PIXEL_SIZE,
    SETTING_SEED,
    SETTING_BACKGROUND,
    SETTING_COUNT
};

// How a value is written, and what it is kept as.
enum class SettingKind {
    // Decimal digits only, kept as they read.
    Whole,
    // A decimal with at most three digits after the point, kept in
    // thousandths: seconds as milliseconds, the mass as thousandths.
    Thousandths,
    // Six hex digits RRGGBB, kept as 0x00RRGGBB.
    Colour,
};

// The hosts that offer a setting.
enum SettingHost : unsigned {
    ON_DESKTOP = 1u << 0,        // orvelix's command line
    ON_RENDER = 1u << 1,         // orvelix-render's command line
    ON_PAGE = 1u << 2,           // the page's address, as ?stars=500
    IN_SAVER = 1u << 3,          // orvelix.scr's registry value and dialog
    ON_SETTINGS_PAGE = 1u << 4,  // xscreensaver's settings page
};

// The largest pixel size: each of the program's pixels shown as at most an
// 8 x 8 block of the screen's.
constexpr int MAX_PIXEL_SIZE = 8;

struct SettingRange {
    uint64_t low;
    uint64_t high;
};

struct SettingRow {
    SettingId id;
    // The option's name without dashes, as in --stars and ?stars=.
    const char* name;
    // What its value is called in the usage, as "N".
    const char* valueName;
    SettingKind kind;
    SettingRange range;
    // orvelix-render's range, which its virtual clock may make wider.
    SettingRange renderRange;
    // For ON_SETTINGS_PAGE: the ends of its slider, around the default and
    // narrower than the command line's, so that a small move is a small
    // change; for a menu, its first and last entry.
    SettingRange pageRange;
    uint64_t defaultValue;
    // What the value must be, before its range: "a whole number".
    const char* quantity;
    // What it does, for --help, and what follows the range there.
    const char* help;
    const char* rangeNote;
    // The default as --help says it; nullptr for the default's number.
    const char* defaultText;
    unsigned hosts;
    // For IN_SAVER: the registry value (a DWORD), the dialog's edit
    // control, and the field's name in the dialog's messages.
    const char* storeName;
    int dialogControl;
    const char* dialogName;
};

extern const SettingRow SETTINGS[SETTING_COUNT];

// The settings one run is given: each value in its row's unit, and
// whether it was given (a seed or a background not given is the window
// system's).
struct Settings {
    uint64_t value[SETTING_COUNT];
    bool given[SETTING_COUNT];
    // The defaults, none given.
    Settings();
};

// The range `row` has on orvelix-render, on the settings page, or elsewhere.
const SettingRange& RangeOn(const SettingRow& row, SettingHost host);

// What a value of `row` must be, as "a whole number from LOW to HIGH" or
// "seconds from LOW to HIGH, with at most three decimals".
std::string SettingTakes(const SettingRow& row, SettingHost host);

// The help line: what it does, its range and its default.
std::string SettingHelp(const SettingRow& row, SettingHost host);

// Reads `text` as a value of `row` within its range on `host` into
// `settings`, marking it given; false, changing nothing, when it is not.
bool ReadSetting(const SettingRow& row, SettingHost host, const std::string& text,
                 Settings& settings);

// Gives the program its settings: stars, orbit period, lens mass, frame
// interval, and a chosen background as the colour its dots leave behind.
// The seed, the pixel size and the background's fill are the window
// system's, for whoever shows the program.
void ApplySettings(const Settings& settings);

// The stars of a preview: a window a host hands over that is smaller than
// the monitor it lies on shows as many stars for its area as that
// monitor's full screen shows `stars` (the first of the same field), at
// least MIN_PREVIEW_STARS so that the lenses still show. A window as large
// as its monitor, or one whose monitor is unknown (`monitorArea` 0), keeps
// `stars`.
constexpr int MIN_PREVIEW_STARS = 200;
int StarsInMiniature(int stars, uint64_t windowArea, uint64_t monitorArea);

// A whole decimal number from `low` to `high`, digits only.
bool ReadWholeNumber(const std::string& text, uint64_t low, uint64_t high, uint64_t& value);

// A decimal with at most three digits after the point, as a whole number of
// thousandths from `low` to `high`.
bool ReadThousandths(const std::string& text, uint64_t low, uint64_t high, uint64_t& value);

// Six hex digits RRGGBB, as 0x00RRGGBB.
bool ReadColour(const std::string& text, uint32_t& colour);

// Thousandths as such a decimal, without the zeros a reader does not need:
// 2500 is "2.5", 10000 is "10".
std::string ThousandthsText(uint64_t thousandths);

// A value of `row` as a user writes it: "2.5" for 2500 ms, "102030".
std::string SettingValueText(const SettingRow& row, uint64_t value);

// A mass given in thousandths, divided once by 1000, which every build
// rounds alike.
inline double MassOfThousandths(uint64_t thousandths) {
    return static_cast<double>(thousandths) / 1000.0;
}
