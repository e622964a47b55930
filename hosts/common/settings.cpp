/*
 * Holds the table of settings and the functions that read them from text. A host takes a row by
 * name or by index and calls its read function, which checks the text and fills in one setting, or
 * leaves Settings alone and says why. Reading changes nothing in the program itself: its variables
 * are written when ApplyProgramSettings is called.
 */
#include "hosts/common/settings.h"

#include <cctype>

#include "display/application.h"
#include "display/setting_values.h"
#include "platform/posix/printable.h"
#include "sim/lens_orbit.h"
#include "sim/star_field.h"

// Starts from the program's own constants, because ApplyProgramSettings writes its four values
// whether or not the user gave them.
Settings::Settings()
    : stars(STAR_COUNT),
      periodMs(ORBIT_PERIOD_MS),
      mass(LENS_MASS),
      intervalMs(TIMER_PERIOD_MS),
      adjustments() {}

namespace {

// Begins with the verb, since the caller puts the option's name in front.
std::string WholeRange(uint64_t low, uint64_t high, const std::string& text) {
    return "takes a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
           ", not " + Quoted(text);
}

bool ReadStars(const std::string& text, Settings& s, std::string& why) {
    uint64_t v = 0;
    if (!ReadWholeNumber(text, MIN_STAR_COUNT, MAX_STAR_COUNT, v)) {
        why = WholeRange(MIN_STAR_COUNT, MAX_STAR_COUNT, text);
        return false;
    }
    s.stars = static_cast<int>(v);
    return true;
}

// Seconds, to the millisecond.
bool ReadPeriod(const std::string& text, Settings& s, std::string& why) {
    uint64_t v = 0;
    // Thousandths of a second are milliseconds, so "2.5" comes back as 2500 and needs no
    // conversion.
    if (!ReadThousandths(text, MIN_ORBIT_PERIOD_MS, MAX_ORBIT_PERIOD_MS, v)) {
        // The range is written out here, not taken from the constants, so the two must be changed
        // together.
        why = "takes seconds from 1 to 600, with at most three decimals, not " + Quoted(text);
        return false;
    }
    s.periodMs = static_cast<uint32_t>(v);
    return true;
}

bool ReadMass(const std::string& text, Settings& s, std::string& why) {
    uint64_t v = 0;
    // The limits are whole masses but the reader compares thousandths, hence the factor of 1000.
    // The cast comes first so that the product is worked out in 64 bits.
    if (!ReadThousandths(text, static_cast<uint64_t>(MIN_LENS_MASS) * 1000,
                         static_cast<uint64_t>(MAX_LENS_MASS) * 1000, v)) {
        why = "takes a number from 1 to 1024, with at most three decimals, not " + Quoted(text);
        return false;
    }
    s.mass = MassOfThousandths(v);
    return true;
}

bool ReadInterval(const std::string& text, Settings& s, std::string& why) {
    uint64_t v = 0;
    if (!ReadWholeNumber(text, MIN_TIMER_PERIOD_MS, MAX_TIMER_PERIOD_MS, v)) {
        why = WholeRange(MIN_TIMER_PERIOD_MS, MAX_TIMER_PERIOD_MS, text);
        return false;
    }
    s.intervalMs = static_cast<UINT>(v);
    return true;
}

bool ReadPixelSize(const std::string& text, Settings& s, std::string& why) {
    uint64_t v = 0;
    if (!ReadWholeNumber(text, 1, window_system::MAX_PIXEL_SIZE, v)) {
        why = WholeRange(1, window_system::MAX_PIXEL_SIZE, text);
        return false;
    }
    s.adjustments.pixelSize = static_cast<int>(v);
    return true;
}

bool ReadSeed(const std::string& text, Settings& s, std::string& why) {
    uint64_t v = 0;
    if (!ReadWholeNumber(text, 0, UINT32_MAX, v)) {
        why = WholeRange(0, UINT32_MAX, text);
        return false;
    }
    // 0 is a seed like the others, so a flag of its own tells a given 0 from no seed.
    s.adjustments.calendarSecondsGiven = true;
    s.adjustments.calendarSeconds = static_cast<uint32_t>(v);
    return true;
}

bool ReadBackground(const std::string& text, Settings& s, std::string& why) {
    uint32_t v = 0;
    if (!ReadColour(text, v)) {
        why = "takes six hex digits RRGGBB, not " + Quoted(text);
        return false;
    }
    // Black, 000000, is a colour a user may ask for, so here too a flag marks the value as given.
    s.adjustments.desktopColourGiven = true;
    s.adjustments.desktopColour = window_system::FromPixel(v);
    return true;
}

}  // namespace

// The desktop command line finds a setting again by its index here. The ranges and defaults in the
// help are plain text and do not follow the constants.
const SettingRow SETTINGS[] = {
    {"stars", "N", "how many stars, 1 to 100000 (default 4028)", ReadStars},
    {"period", "SECONDS", "one orbit of the lenses, 1 to 600 s to the ms (default 10)", ReadPeriod},
    {"mass", "M", "the lenses' mass, 1 to 1024 to three decimals (default 32)", ReadMass},
    {"interval", "MS", "milliseconds between frames, 10 to 1000 (default 50)", ReadInterval},
    {"pixel-size", "N", "each pixel drawn as an N x N block, 1 to 8 (default 1)", ReadPixelSize},
    {"seed", "S", "the star field's seed, 0 to 4294967295 (default: the second now)", ReadSeed},
    {"background", "RRGGBB", "the colour behind the stars (default the desktop's)", ReadBackground},
};
const int SETTING_COUNT = sizeof SETTINGS / sizeof SETTINGS[0];

bool ReadColour(const std::string& text, uint32_t& colour) {
    // With exactly six digits of four bits each, v stays within 24 bits.
    if (text.size() != 6) return false;
    uint32_t v = 0;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (!std::isxdigit(u)) return false;
        // Each digit moves the earlier ones up by four bits: "1F" gives 1, then 1 << 4 | 15 = 31.
        // tolower makes 'F' and 'f' alike.
        v = v << 4 | static_cast<uint32_t>(std::isdigit(u) ? u - '0' : std::tolower(u) - 'a' + 10);
    }
    colour = v;
    return true;
}

// The name must match exactly, case included. The row belongs to the table, so the pointer stays
// good for the whole run.
const SettingRow* FindSetting(const std::string& name) {
    for (const SettingRow& row : SETTINGS)
        if (name == row.name) return &row;
    return nullptr;
}

// Writes all four values on each call, so none is left over from settings applied earlier.
void ApplyProgramSettings(const Settings& settings) {
    starCount = settings.stars;
    orbitPeriodMs = settings.periodMs;
    SetLensMass(settings.mass);
    timerPeriodMs = settings.intervalMs;
}
