#include "tools/render/render_options.h"

#include <cctype>
#include <cstring>

const char* const RENDER_USAGE =
    "usage: orvelix-render [--width W] [--height H] [--seed S] [--frames N] [--interval MS]\n"
    "                      [--start-tick T] [--background RRGGBB] OUTPUT\n"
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
    "  --help, --version      this text, or the version\n"
    "\n"
    "OUTPUT ending in .gif is an animated GIF of all frames; .png or .ppm is the last\n"
    "frame, or one file per frame when the name holds a %d such as frame-%04d.png.\n";

namespace {

bool EndsWith(const std::string& text, const char* ending) {
    const size_t n = std::strlen(ending);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != ending[i])
            return false;
    }
    return true;
}

// A whole decimal number from `low` to `high`, digits only.
bool ParseNumber(const char* text, uint64_t low, uint64_t high, uint64_t& value) {
    if (*text == '\0') return false;
    uint64_t v = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(*c - '0');
        if (v > high) return false;
    }
    if (v < low) return false;
    value = v;
    return true;
}

bool ParseColour(const char* text, uint32_t& colour) {
    if (std::strlen(text) != 6) return false;
    uint32_t v = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (!std::isxdigit(static_cast<unsigned char>(*c))) return false;
        const int digit = std::isdigit(static_cast<unsigned char>(*c))
                              ? *c - '0'
                              : std::tolower(static_cast<unsigned char>(*c)) - 'a' + 10;
        v = v << 4 | static_cast<uint32_t>(digit);
    }
    colour = v;
    return true;
}

// Finds the one integer conversion of a per-frame name: '%', optional '0',
// an optional width, then 'd'. "%%" stands for '%'. Any other '%' is an
// error, so the name never reaches a formatting function.
enum class Pattern { None, One, Bad };
Pattern ScanPattern(const std::string& name) {
    int conversions = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') continue;
        if (i + 1 < name.size() && name[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < name.size() && j - i <= 3 && std::isdigit(static_cast<unsigned char>(name[j])))
            ++j;
        if (j >= name.size() || name[j] != 'd' || j - i > 3) return Pattern::Bad;
        ++conversions;
        i = j;
    }
    if (conversions > 1) return Pattern::Bad;
    return conversions == 1 ? Pattern::One : Pattern::None;
}

struct NumberOption {
    const char* name;
    uint64_t low, high;
};

}  // namespace

std::string FrameFileName(const std::string& pattern, uint32_t index) {
    std::string name;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            name += pattern[i];
            continue;
        }
        if (pattern[i + 1] == '%') {
            name += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        const bool zeros = pattern[j] == '0';
        size_t width = 0;
        for (; pattern[j] != 'd'; ++j) width = width * 10 + static_cast<size_t>(pattern[j] - '0');
        std::string digits = std::to_string(index);
        if (digits.size() < width) digits.insert(0, width - digits.size(), zeros ? '0' : ' ');
        name += digits;
        i = j;
    }
    return name;
}

ParseResult ParseRenderOptions(int argc, const char* const* argv, RenderOptions& options,
                               std::string& error) {
    const NumberOption numbers[] = {
        {"--width", 1, INT32_MAX},   {"--height", 1, INT32_MAX},    {"--seed", 0, UINT32_MAX},
        {"--frames", 1, UINT32_MAX}, {"--interval", 1, UINT32_MAX}, {"--start-tick", 0, UINT32_MAX},
    };
    bool haveOutput = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            if (haveOutput) {
                error = "more than one OUTPUT: '" + options.output + "' and '" + arg + "'";
                return ParseResult::Error;
            }
            options.output = arg;
            haveOutput = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") return ParseResult::Help;
        if (arg == "--version") return ParseResult::Version;

        // --name VALUE or --name=VALUE.
        std::string name = arg, value;
        bool haveValue = false;
        const size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            haveValue = true;
        }
        const NumberOption* number = nullptr;
        for (const NumberOption& n : numbers) {
            if (name == n.name) number = &n;
        }
        if (number == nullptr && name != "--background") {
            error = "unknown option '" + name + "'";
            return ParseResult::Error;
        }
        if (!haveValue) {
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return ParseResult::Error;
            }
            value = argv[++i];
        }
        if (number == nullptr) {
            if (!ParseColour(value.c_str(), options.background)) {
                error = "--background takes six hex digits RRGGBB, not '" + value + "'";
                return ParseResult::Error;
            }
            continue;
        }
        uint64_t v = 0;
        if (!ParseNumber(value.c_str(), number->low, number->high, v)) {
            error = name + " takes a whole number from " + std::to_string(number->low) + " to " +
                    std::to_string(number->high) + ", not '" + value + "'";
            return ParseResult::Error;
        }
        if (name == "--width") options.width = static_cast<int32_t>(v);
        if (name == "--height") options.height = static_cast<int32_t>(v);
        if (name == "--seed") {
            options.seed = static_cast<uint32_t>(v);
            options.seedGiven = true;
        }
        if (name == "--frames") options.frames = static_cast<uint32_t>(v);
        if (name == "--interval") options.intervalMs = static_cast<uint32_t>(v);
        if (name == "--start-tick") options.startTick = static_cast<uint32_t>(v);
    }

    if (!haveOutput) {
        error = "no OUTPUT file given (try --help)";
        return ParseResult::Error;
    }
    if (EndsWith(options.output, ".gif")) {
        options.kind = OutputKind::Gif;
    } else if (EndsWith(options.output, ".png")) {
        options.kind = OutputKind::Png;
    } else if (EndsWith(options.output, ".ppm")) {
        options.kind = OutputKind::Ppm;
    } else {
        error = "OUTPUT '" + options.output + "' must end in .gif, .png or .ppm";
        return ParseResult::Error;
    }
    const Pattern pattern = ScanPattern(options.output);
    if (pattern == Pattern::Bad) {
        error = "OUTPUT '" + options.output +
                "' may hold one %d (with an optional width such as %04d) and %% for '%', "
                "nothing else after a '%'";
        return ParseResult::Error;
    }
    options.perFrame = pattern == Pattern::One;
    if (options.perFrame && options.kind == OutputKind::Gif) {
        error = "a GIF holds every frame already: OUTPUT '" + options.output + "' has a %d";
        return ParseResult::Error;
    }
    const uint64_t bytes =
        static_cast<uint64_t>(options.width) * static_cast<uint64_t>(options.height) * 4;
    if (bytes > MAX_SCREEN_BYTES) {
        error = "a screen of " + std::to_string(options.width) + " x " +
                std::to_string(options.height) + " takes more than 1 GiB of pixels";
        return ParseResult::Error;
    }
    if (options.kind == OutputKind::Gif &&
        (options.width > MAX_GIF_SIDE || options.height > MAX_GIF_SIDE)) {
        error = "a GIF is at most 65535 pixels wide and high; use .png or .ppm for " +
                std::to_string(options.width) + " x " + std::to_string(options.height);
        return ParseResult::Error;
    }
    return ParseResult::Run;
}
