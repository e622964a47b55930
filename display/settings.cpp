/*
 * Turns setting text into checked values, values back into text, and values into the variables the
 * animation runs on, all driven by one constant table. ReadSetting picks the row's range for the
 * host, hands the text to the reader for the row's kind and stores the result in a Settings;
 * ApplySettings then copies that into the program's globals. The help and range messages print
 * their limits through SettingValueText, in the same notation the readers accept. Values stay
 * whole numbers in the row's unit until ApplySettings converts them.
 */
#include "display/settings.h"

#include <algorithm>
#include <cctype>

#include "display/application.h"
#include "display/renderer.h"
#include "display/resources/saver_dialog.h"
#include "sim/lens_orbit.h"
#include "sim/star_field.h"

namespace {

// The cast drops anything below a thousandth, so only a mass constant with at most three decimals
// is kept exactly.
constexpr uint64_t MASS_LOW = static_cast<uint64_t>(MIN_LENS_MASS * 1000);
constexpr uint64_t MASS_HIGH = static_cast<uint64_t>(MAX_LENS_MASS * 1000);
constexpr uint64_t MASS_DEFAULT = static_cast<uint64_t>(LENS_MASS * 1000);
// A flag added to SettingHost has to be added here as well, or these rows will not offer their
// setting on that host.
constexpr unsigned EVERY_HOST = ON_DESKTOP | ON_RENDER | ON_PAGE | IN_SAVER | ON_SETTINGS_PAGE;

}  // namespace

// Each row: id, name, value name, kind, range, orvelix-render's range,
// the settings page's range, default; what a value must be; help, what follows the range there, the
// default as help says it (nullptr: the number); hosts; and for the saver,
// the registry value, the dialog's field and its name in messages.
// clang-format off
const SettingRow SETTINGS[SETTING_COUNT] = {
    {SETTING_STARS, "stars", "N", SettingKind::Whole,
     {MIN_STAR_COUNT, MAX_STAR_COUNT}, {MIN_STAR_COUNT, MAX_STAR_COUNT}, {100, 12000},
     STAR_COUNT,
     "a whole number",
     "how many stars", "", nullptr,
     EVERY_HOST,
     "Stars", IDC_STARS, "Stars"},
    {SETTING_PERIOD, "period", "SECONDS", SettingKind::Thousandths,
     {MIN_ORBIT_PERIOD_MS, MAX_ORBIT_PERIOD_MS}, {MIN_ORBIT_PERIOD_MS, MAX_ORBIT_PERIOD_MS},
     {2000, 30000}, ORBIT_PERIOD_MS,
     "seconds",
     "one orbit of the lenses", " s to the ms", nullptr,
     EVERY_HOST,
     "PeriodMs", IDC_PERIOD, "Orbit period"},
    {SETTING_MASS, "mass", "M", SettingKind::Thousandths,
     {MASS_LOW, MASS_HIGH}, {MASS_LOW, MASS_HIGH}, {4000, 128000}, MASS_DEFAULT,
     "a number",
     "the lenses' mass", " to three decimals", nullptr,
     EVERY_HOST,
     "MassThousandths", IDC_MASS, "Lens mass"},
    // The offline renderer's clock is virtual: any interval of a 32-bit
    // timer is a frame's.
    {SETTING_INTERVAL, "interval", "MS", SettingKind::Whole,
     {MIN_TIMER_PERIOD_MS, MAX_TIMER_PERIOD_MS}, {1, UINT32_MAX}, {20, 200}, TIMER_PERIOD_MS,
     "a whole number",
     "milliseconds between frames", "", nullptr,
     EVERY_HOST,
     "IntervalMs", IDC_INTERVAL, "Frame interval"},
    {SETTING_PIXEL_SIZE, "pixel-size", "N", SettingKind::Whole,
     {1, MAX_PIXEL_SIZE}, {1, MAX_PIXEL_SIZE}, {1, 4}, 1,
     "a whole number",
     "each pixel drawn as an N x N block", "", nullptr,
     ON_DESKTOP | ON_RENDER | ON_PAGE | ON_SETTINGS_PAGE,
     nullptr, 0, nullptr},
    {SETTING_SEED, "seed", "S", SettingKind::Whole,
     {0, UINT32_MAX}, {0, UINT32_MAX}, {0, UINT32_MAX}, 0,
     "a whole number",
     "the star field's seed", "", "the second now",
     EVERY_HOST,
     "Seed", IDC_SEED, "Seed"},
    {SETTING_BACKGROUND, "background", "RRGGBB", SettingKind::Colour,
     {0, 0xFFFFFF}, {0, 0xFFFFFF}, {0, 0xFFFFFF}, 0,
     "six hex digits RRGGBB",
     "the colour behind the stars", "", "the desktop's",
     ON_DESKTOP | ON_RENDER | ON_PAGE,
     nullptr, 0, nullptr},
};
// clang-format on

Settings::Settings() : value{}, given{} {
    // Stored by id, not by position in the table; an id without a row would keep the zero from the
    // initialiser.
    for (const SettingRow& row : SETTINGS) value[row.id] = row.defaultValue;
}

// The host is compared for equality, so it must be one flag: a combination of several gets the
// general range. The reference points into `row` and lives only as long as it does.
const SettingRange& RangeOn(const SettingRow& row, SettingHost host) {
    return host == ON_RENDER          ? row.renderRange
           : host == ON_SETTINGS_PAGE ? row.pageRange
                                      : row.range;
}

std::string SettingValueText(const SettingRow& row, uint64_t value) {
    if (row.kind == SettingKind::Thousandths) return ThousandthsText(value);
    if (row.kind != SettingKind::Colour) return std::to_string(value);
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string text(6, '0');
    // Works from the last digit to the first, four bits at a time, so leading zeros stay: 0x00000A
    // gives "00000A". Bits above the lowest 24 are dropped.
    for (int i = 5; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = DIGITS[value & 0xF];
    return text;
}

std::string SettingTakes(const SettingRow& row, SettingHost host) {
    // A range would add nothing for a colour, since any six hex digits lie within it.
    if (row.kind == SettingKind::Colour) return row.quantity;
    const SettingRange& range = RangeOn(row, host);
    return std::string(row.quantity) + " from " + SettingValueText(row, range.low) + " to " +
           SettingValueText(row, range.high) +
           (row.kind == SettingKind::Thousandths ? ", with at most three decimals" : "");
}

std::string SettingHelp(const SettingRow& row, SettingHost host) {
    std::string line = row.help;
    if (row.kind != SettingKind::Colour) {
        const SettingRange& range = RangeOn(row, host);
        line += ", " + SettingValueText(row, range.low) + " to " +
                SettingValueText(row, range.high) + row.rangeNote;
    }
    // The seed and the background hold 0 in the table, but that is not what a run without them
    // uses, so their rows carry words to print instead of the number.
    return line + " (default " +
           (row.defaultText != nullptr ? row.defaultText
                                       : SettingValueText(row, row.defaultValue)) +
           ")";
}

bool ReadSetting(const SettingRow& row, SettingHost host, const std::string& text,
                 Settings& settings) {
    const SettingRange& range = RangeOn(row, host);
    uint64_t value = 0;
    bool read = false;
    switch (row.kind) {
        case SettingKind::Whole:
            read = ReadWholeNumber(text, range.low, range.high, value);
            break;
        case SettingKind::Thousandths:
            read = ReadThousandths(text, range.low, range.high, value);
            break;
        case SettingKind::Colour: {
            // ReadColour takes no range: six hex digits cannot exceed 0xFFFFFF.
            uint32_t colour = 0;
            read = ReadColour(text, colour);
            value = colour;
            break;
        }
    }
    if (!read) return false;
    // Both fields are written only after a successful read, so a refused text leaves earlier
    // values alone. `given` is what tells a chosen seed of 0 or a chosen black from the default 0.
    settings.value[row.id] = value;
    settings.given[row.id] = true;
    return true;
}

// The casts narrow without checking and rely on values that passed their row's range. Each call
// overwrites all of these globals, so the last call wins, as when the preview applies its thinned
// star count.
void ApplySettings(const Settings& settings) {
    starCount = static_cast<int>(settings.value[SETTING_STARS]);
    orbitPeriodMs = static_cast<uint32_t>(settings.value[SETTING_PERIOD]);
    SetLensMass(MassOfThousandths(settings.value[SETTING_MASS]));
    timerPeriodMs = static_cast<UINT>(settings.value[SETTING_INTERVAL]);
    const uint64_t rgb = settings.value[SETTING_BACKGROUND];
    // RGB puts red in the lowest byte, the reverse of the stored order: 0x102030 becomes 0x302010.
    eraseColour =
        settings.given[SETTING_BACKGROUND]
            ? RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb))
            : 0;
}

int StarsInMiniature(int stars, uint64_t windowArea, uint64_t monitorArea) {
    if (monitorArea == 0 || windowArea >= monitorArea) return stars;
    // Multiplies before dividing, in 64 bits, and adds half the divisor to round to the nearest.
    // 12000 stars in a 320 x 240 window on a 1920 x 1080 monitor give 444.
    const uint64_t thinned =
        (static_cast<uint64_t>(stars) * windowArea + monitorArea / 2) / monitorArea;
    // The lower bound never raises a count above the one asked for: 1000 stars in that window thin
    // to 37 and are lifted to 200, but a field of 150 stays at 150.
    return static_cast<int>(std::max<uint64_t>(thinned, std::min(MIN_PREVIEW_STARS, stars)));
}

bool ReadWholeNumber(const std::string& text, uint64_t low, uint64_t high, uint64_t& value) {
    if (text.empty()) return false;
    uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        // Checking after each digit keeps `v` at or below `high` before the next multiplication,
        // so a long text cannot overflow as long as `high` * 10 + 9 fits in 64 bits. Leading zeros
        // are accepted: "007" is 7.
        if (v > high) return false;
    }
    if (v < low) return false;
    value = v;
    return true;
}

bool ReadThousandths(const std::string& text, uint64_t low, uint64_t high, uint64_t& value) {
    // Without a point, `point` is npos and `whole` takes the entire text. A second point ends up
    // in `fraction`, where the digit check refuses it.
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    // Digits are required on both sides of a point, so ".5" and "2." are refused.
    if (whole.empty() || fraction.size() > 3 || (point != std::string::npos && fraction.empty()))
        return false;
    // Pads on the right to make the digits thousandths: "5" becomes "500" and "05" becomes "050",
    // so "2.5" reads as 2500.
    fraction.resize(3, '0');
    uint64_t w = 0;
    uint64_t f = 0;
    if (!ReadWholeNumber(whole, 0, high / 1000, w) || !ReadWholeNumber(fraction, 0, 999, f))
        return false;
    const uint64_t v = w * 1000 + f;
    // Needed although the whole part was bounded: with `high` at 30000, "30.001" passes that test
    // but makes 30001.
    if (v < low || v > high) return false;
    value = v;
    return true;
}

bool ReadColour(const std::string& text, uint32_t& colour) {
    if (text.size() != 6) return false;
    uint32_t v = 0;
    for (const char c : text) {
        // The character functions are undefined for negative values, which a plain char may hold.
        const unsigned char u = static_cast<unsigned char>(c);
        if (!std::isxdigit(u)) return false;
        v = v << 4 | static_cast<uint32_t>(std::isdigit(u) ? u - '0' : std::tolower(u) - 'a' + 10);
    }
    colour = v;
    return true;
}

std::string ThousandthsText(uint64_t thousandths) {
    std::string text = std::to_string(thousandths / 1000);
    // Adding 1000 before cutting off the first digit keeps the zeros after the point: 2050 gives
    // "1050", then "050", and finally "2.05".
    std::string fraction = std::to_string(1000 + thousandths % 1000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return fraction.empty() ? text : text + "." + fraction;
}
