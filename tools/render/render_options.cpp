/*
 * Turns argv into a filled RenderOptions or a one-line error, and builds the names of per-frame
 * files. ParseRenderOptions joins two tables, the options defined here and the remaining program
 * settings, into one list for OptionReader; the row number that comes back tells which table
 * handles the value. Whatever depends on several options together, such as the output's kind
 * against the screen's size, is checked after the last argument, so options may come in any order
 * relative to each other.
 */
#include "tools/render/render_options.h"

#include <getopt.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/common/option_reader.h"
#include "platform/posix/printable.h"

// The defaults are repeated by hand from RenderOptions, so change both together. 200 frames of 50
// ms make the 10 seconds of one default orbit. The text holds bare percent signs, so it must be
// printed as data, not as a printf format.
const char* const RENDER_USAGE =
    "usage: orvelix-render [--width W] [--height H] [--seed S] [--frames N] [--interval MS]\n"
    "                      [--start-tick T] [--background RRGGBB] [--stars N]\n"
    "                      [--period SECONDS] [--mass M] [--pixel-size N] OUTPUT\n"
    "\n"
    "Runs the animation on a screen in memory and writes what it shows.\n"
    "\n"
    "  --width W, --height H  the screen in pixels (default 1024 x 768)\n"
    "  --seed S               the calendar second the program starts at, 0..4294967295\n"
    "                         (default: now)\n"
    "  --frames N             how many frames, one per timer tick (default 200, one orbit)\n"
    "  --interval MS          milliseconds between ticks, 1..4294967295 (default 50)\n"
    "  --start-tick T         the tick count of the first tick, 0..4294967295 (default 0)\n"
    "  --background RRGGBB    the desktop colour behind the window (default 000000)\n"
    "  --stars N              how many stars, 1 to 100000 (default 4028)\n"
    "  --period SECONDS       one orbit of the lenses, 1 to 600 s to the ms (default 10)\n"
    "  --mass M               the lenses' mass, 1 to 1024 to three decimals (default 32)\n"
    "  --pixel-size N         each pixel drawn as an N x N block, 1 to 8 (default 1)\n"
    "  --help, --version      this text, or the version\n"
    "\n"
    "OUTPUT ending in .gif is an animated GIF of all frames; .png or .ppm is the last\n"
    "frame, or one file per frame when the name holds a %d such as frame-%04d.png.\n"
    "A %% in OUTPUT stands for a '%'.\n"
    "\n"
    "A file appears only when it is complete: it is written beside its final name\n"
    "(as .NAME.orvelix-partial-XXXXXX) and renamed into place. A file it replaces\n"
    "keeps its permissions; a symbolic link is followed and the file it points to is\n"
    "replaced, the link kept; a FIFO or a device is written to directly.\n"
    "Exit codes: 0 done, 1 an output could not be written or memory ran out,\n"
    "2 bad arguments.\n";

namespace {

// Ignores the case of `text` only, so `ending` must be given in lower case: "OUT.PNG" ends with
// ".png".
bool EndsWith(const std::string& text, const char* ending) {
    const size_t n = std::strlen(ending);
    // Without this, the unsigned subtraction below would wrap for a text shorter than the ending.
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        // The cast matters because tolower is undefined for negative values, which a plain char
        // above 127 may have.
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != ending[i])
            return false;
    }
    return true;
}

// Splits a per-frame name around its one integer conversion: '%', an
// optional '0', an optional width of at most two digits, then 'd'. "%%"
// stands for '%'. Any other '%' is an error, so the name never reaches a
// formatting function.
enum class Pattern { None, One, Bad };
// None leaves the whole name, with each "%%" reduced to '%', in `before`, and ReadOutputName
// relies on that. After Bad the pattern is only partly filled and must not be used.
Pattern ScanPattern(const std::string& name, FrameNamePattern& pattern) {
    pattern = FrameNamePattern{};
    int conversions = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        std::string& text = conversions == 0 ? pattern.before : pattern.after;
        if (name[i] != '%') {
            text += name[i];
            continue;
        }
        // Tested before the conversion, so that "%%d" gives the plain text "%d" and not a frame
        // number.
        if (i + 1 < name.size() && name[i + 1] == '%') {
            text += '%';
            ++i;
            continue;
        }
        // For "%04d", j passes '0' and '4' and stops on 'd', three places after the '%'. The bound
        // on j - i ends the scan of a longer run of digits, which the next test then refuses.
        size_t j = i + 1;
        while (j < name.size() && j - i <= 3 && std::isdigit(static_cast<unsigned char>(name[j])))
            ++j;
        if (j >= name.size() || name[j] != 'd' || j - i > 3) return Pattern::Bad;
        pattern.zeros = name[i + 1] == '0';
        // At most two digits get here, so stoul can neither throw nor overflow. It reads them as
        // decimal: "04" is 4, and a bare "%d" has width 0.
        pattern.width = j > i + 1 ? std::stoul(name.substr(i + 1, j - i - 1)) : 0;
        ++conversions;
        // Continues from the 'd', which the loop's own increment then skips.
        i = j;
    }
    // A second conversion is refused only here, so the scan first checks the rest of the name.
    if (conversions > 1) return Pattern::Bad;
    return conversions == 1 ? Pattern::One : Pattern::None;
}

// One option: its name, how its value is read, its range, and where it
// goes (nothing for --help and --version, which take none).
struct ValueOption {
    // Handed to OptionReader; its name is also what errors show and what OtherSettings compares.
    OptionRow row;
    bool colour;  // six hex digits rather than a decimal number
    // Both ends are allowed values. They are not consulted for a colour, whose form ReadColour
    // checks.
    uint64_t low, high;
    // Null for the options without a value, so those must be dealt with before StoreValue is
    // called.
    void (*store)(RenderOptions&, uint64_t);
};

// An entry's index is its row number in ParseRenderOptions, and the settings follow after the last
// entry. Each upper limit fits the field it is stored in, so the casts lose nothing.
const ValueOption VALUE_OPTIONS[] = {
    {{"width", required_argument, 0, nullptr},
     false,
     1,
     INT32_MAX,
     [](RenderOptions& o, uint64_t v) { o.width = static_cast<int32_t>(v); }},
    {{"height", required_argument, 0, nullptr},
     false,
     1,
     INT32_MAX,
     [](RenderOptions& o, uint64_t v) { o.height = static_cast<int32_t>(v); }},
    {{"seed", required_argument, 0, nullptr},
     false,
     0,
     UINT32_MAX,
     [](RenderOptions& o, uint64_t v) {
         o.seed = static_cast<uint32_t>(v);
         // Tells "--seed 0" from no seed at all; without a seed, main takes the current time.
         o.seedGiven = true;
     }},
    {{"frames", required_argument, 0, nullptr},
     false,
     1,
     UINT32_MAX,
     [](RenderOptions& o, uint64_t v) { o.frames = static_cast<uint32_t>(v); }},
    {{"interval", required_argument, 0, nullptr},
     false,
     1,
     UINT32_MAX,
     [](RenderOptions& o, uint64_t v) { o.intervalMs = static_cast<uint32_t>(v); }},
    {{"start-tick", required_argument, 0, nullptr},
     false,
     0,
     UINT32_MAX,
     [](RenderOptions& o, uint64_t v) { o.startTick = static_cast<uint32_t>(v); }},
    {{"background", required_argument, 0, nullptr},
     true,
     0,
     0xFFFFFF,
     [](RenderOptions& o, uint64_t v) { o.background = static_cast<uint32_t>(v); }},
    {{"help", no_argument, 'h', nullptr}, false, 0, 0, nullptr},
    {{"version", no_argument, 0, nullptr}, false, 0, 0, nullptr},
};
// With the nine entries above, rows 0 to 8 are these options and row 9 is the first setting.
constexpr int OPTION_COUNT = sizeof VALUE_OPTIONS / sizeof VALUE_OPTIONS[0];

// Reads `value` for `option` into `options`; on failure `error` says why.
bool StoreValue(const ValueOption& option, const std::string& value, RenderOptions& options,
                std::string& error) {
    uint64_t v = 0;
    uint32_t colour = 0;
    const bool read = option.colour ? ReadColour(value, colour)
                                    : ReadWholeNumber(value, option.low, option.high, v);
    if (read) {
        // ReadColour fills a 32-bit variable, while `store` takes 64 bits for every option.
        if (option.colour) v = colour;
        option.store(options, v);
        return true;
    }
    const std::string name = "--" + std::string(option.row.name);
    error = option.colour ? name + " takes six hex digits RRGGBB, not " + Quoted(value)
                          : name + " takes a whole number from " + std::to_string(option.low) +
                                " to " + std::to_string(option.high) + ", not " + Quoted(value);
    return false;
}

// What OUTPUT's name says of the output; on failure `error` says why.
bool ReadOutputName(RenderOptions& options, std::string& error) {
    // The ending alone decides the format, and it is read from the name as typed, before any "%%"
    // is reduced.
    if (EndsWith(options.output, ".gif")) {
        options.kind = OutputKind::Gif;
    } else if (EndsWith(options.output, ".png")) {
        options.kind = OutputKind::Png;
    } else if (EndsWith(options.output, ".ppm")) {
        options.kind = OutputKind::Ppm;
    } else {
        error = "OUTPUT " + Quoted(options.output) + " must end in .gif, .png or .ppm";
        return false;
    }
    const Pattern pattern = ScanPattern(options.output, options.framePattern);
    if (pattern == Pattern::Bad) {
        error = "OUTPUT " + Quoted(options.output) +
                " may hold one %d (with an optional width such as %04d) and %% for '%', "
                "nothing else after a '%'";
        return false;
    }
    // "100%%.png" has no conversion and becomes the single file "100%.png"; "frame-%04d.png" keeps
    // its typed form, which main.cpp passes to FrameFileName.
    options.perFrame = pattern == Pattern::One;
    // One file: its name with each %% as the '%' it stands for.
    if (!options.perFrame) options.output = options.framePattern.before;
    if (options.perFrame && options.kind == OutputKind::Gif) {
        error = "a GIF holds every frame already: OUTPUT " + Quoted(options.output) + " has a %d";
        return false;
    }
    return true;
}

// Whether the screen fits what the output can hold.
bool CheckScreen(const RenderOptions& options, std::string& error) {
    // Widened before multiplying: two sides of INT32_MAX times 4 come to just under 2^64, so the
    // product cannot wrap.
    const uint64_t bytes =
        static_cast<uint64_t>(options.width) * static_cast<uint64_t>(options.height) * 4;
    // 16384 x 16384 takes exactly 1 GiB and passes.
    if (bytes > MAX_SCREEN_BYTES) {
        error = "a screen of " + std::to_string(options.width) + " x " +
                std::to_string(options.height) + " takes more than 1 GiB of pixels";
        return false;
    }
    if (options.kind == OutputKind::Gif &&
        (options.width > MAX_GIF_SIDE || options.height > MAX_GIF_SIDE)) {
        error = "a GIF is at most 65535 pixels wide and high; use .png or .ppm for " +
                std::to_string(options.width) + " x " + std::to_string(options.height);
        return false;
    }
    // The byte limit does not cover this: 1000001 x 1 takes about 4 MB, yet is too wide for a PNG.
    if (options.kind == OutputKind::Png &&
        (options.width > MAX_PNG_SIDE || options.height > MAX_PNG_SIDE)) {
        error = "a PNG is at most 1000000 pixels wide and high; use .ppm for " +
                std::to_string(options.width) + " x " + std::to_string(options.height);
        return false;
    }
    return true;
}

}  // namespace

std::string FrameFileName(const FrameNamePattern& pattern, uint32_t index) {
    std::string digits = std::to_string(index);
    // The width is a minimum: with width 4 and zeros, 7 becomes "0007", while 12345 keeps its five
    // digits. The test also keeps the subtraction from wrapping.
    if (digits.size() < pattern.width)
        digits.insert(0, pattern.width - digits.size(), pattern.zeros ? '0' : ' ');
    return pattern.before + digits + pattern.after;
}

std::string FrameFileName(const std::string& pattern, uint32_t index) {
    FrameNamePattern parsed;
    // The result is not looked at, so the caller must pass a name already accepted as holding one
    // conversion.
    ScanPattern(pattern, parsed);
    return FrameFileName(parsed, index);
}

namespace {

// orvelix's settings that the options above do not already cover.
std::vector<const SettingRow*> OtherSettings() {
    // Points into SETTINGS rather than copying it. The order here fixes the row numbers that
    // ParseRenderOptions turns back into settings.
    std::vector<const SettingRow*> settings;
    for (int i = 0; i < SETTING_COUNT; ++i) {
        bool covered = false;
        for (const ValueOption& option : VALUE_OPTIONS)
            covered = covered || std::strcmp(option.row.name, SETTINGS[i].name) == 0;
        // A name in both tables would otherwise be listed twice; the entry in VALUE_OPTIONS wins.
        if (!covered) settings.push_back(&SETTINGS[i]);
    }
    return settings;
}

}  // namespace

ParseResult ParseRenderOptions(int argc, const char* const* argv, RenderOptions& options,
                               std::string& error) {
    const std::vector<const SettingRow*> settings = OtherSettings();
    std::vector<OptionRow> rows;
    for (const ValueOption& option : VALUE_OPTIONS) rows.push_back(option.row);
    for (const SettingRow* setting : settings)
        rows.push_back(OptionRow{setting->name, required_argument, 0, nullptr});
    // Built once `rows` is complete, since a later push_back could move the array this pointer
    // leads to.
    OptionReader reader(argc, argv, rows.data(), static_cast<int>(rows.size()));
    bool haveOutput = false;
    for (bool reading = true; reading;) {
        int row = -1;
        const char* value = nullptr;
        switch (reader.Next(row, value, error)) {
            case OptionReader::Item::End:
                // A break inside the switch leaves only the switch, so this flag is what ends the
                // loop.
                reading = false;
                break;
            case OptionReader::Item::Error:
                return ParseResult::Error;
            case OptionReader::Item::Argument:
                // A flag rather than a test for an empty name, so an empty argument counts as an
                // OUTPUT too.
                if (haveOutput) {
                    error =
                        "more than one OUTPUT: " + Quoted(options.output) + " and " + Quoted(value);
                    return ParseResult::Error;
                }
                options.output = value;
                haveOutput = true;
                break;
            case OptionReader::Item::Option: {
                if (row >= OPTION_COUNT) {
                    // Row 10 less the nine options is settings[1].
                    const SettingRow& setting = *settings[static_cast<size_t>(row - OPTION_COUNT)];
                    std::string why;
                    if (!setting.read(value, options.settings, why)) {
                        // `why` holds only the reason, so the option's name is put in front of it.
                        error = "--" + std::string(setting.name) + " " + why;
                        return ParseResult::Error;
                    }
                    break;
                }
                const ValueOption& option = VALUE_OPTIONS[row];
                // Returns at once, so later arguments are not read and a missing OUTPUT is no
                // error.
                if (std::strcmp(option.row.name, "help") == 0) return ParseResult::Help;
                if (std::strcmp(option.row.name, "version") == 0) return ParseResult::Version;
                if (!StoreValue(option, value, options, error)) return ParseResult::Error;
                break;
            }
        }
    }

    if (!haveOutput) {
        error = "no OUTPUT file given (try --help)";
        return ParseResult::Error;
    }
    // The name comes first because CheckScreen needs the kind it sets; if it fails, the second
    // check is skipped and its message stands.
    if (!ReadOutputName(options, error) || !CheckScreen(options, error)) return ParseResult::Error;
    return ParseResult::Run;
}
