#include "hosts/desktop/command_line.h"

#include <getopt.h>

#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

// An X window id: decimal, or hexadecimal after 0x, at most 32 bits.
bool ParseWindowId(const std::string& text, unsigned long& id) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const size_t first = hex ? 2 : 0;
    if (text.size() <= first) return false;
    uint64_t value = 0;
    for (size_t i = first; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (hex ? !std::isxdigit(c) : !std::isdigit(c)) return false;
        const uint64_t digit = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
        value = value * (hex ? 16 : 10) + digit;
        if (value > UINT32_MAX) return false;
    }
    id = static_cast<unsigned long>(value);
    return true;
}

// WxH, each side from 1 to MAX_WINDOW_SIDE.
bool ParseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    const std::string sides[2] = {text.substr(0, x), text.substr(x + 1)};
    int values[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        if (sides[i].empty() || sides[i].size() > 5) return false;
        for (const char c : sides[i]) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
            values[i] = values[i] * 10 + (c - '0');
        }
        if (values[i] < 1 || values[i] > MAX_WINDOW_SIDE) return false;
    }
    width = values[0];
    height = values[1];
    return true;
}

// What an option does with its value (nullptr when it has none); on
// failure it names the problem in `error`.
struct Context {
    HostOptions& options;
    const char* screensaverWindow;
    std::string& error;
};
using OptionAction = bool (*)(const char* value, Context& context);

bool TakeWindow(const char* value, Context& c) {
    if (value != nullptr && !ParseSize(value, c.options.width, c.options.height)) {
        c.error = "--window takes a size WxH, each side from 1 to " +
                  std::to_string(MAX_WINDOW_SIDE) + ", not '" + value + "'";
        return false;
    }
    c.options.mode = HostMode::Window;
    return true;
}

bool TakeRoot(const char* /*value*/, Context& c) {
    c.options.mode = HostMode::GuestWindow;
    c.options.windowId = 0;
    const char* named = c.screensaverWindow;
    if (named != nullptr && *named != '\0' && !ParseWindowId(named, c.options.windowId)) {
        c.error = "XSCREENSAVER_WINDOW is not a window id: '" + std::string(named) + "'";
        return false;
    }
    return true;
}

bool TakeWindowId(const char* value, Context& c) {
    if (!ParseWindowId(value, c.options.windowId)) {
        c.error =
            "--window-id takes a window id, decimal or 0x hex, not '" + std::string(value) + "'";
        return false;
    }
    c.options.mode = HostMode::GuestWindow;
    return true;
}

bool TakeHelp(const char*, Context& c) {
    c.options.mode = HostMode::Help;
    return true;
}

bool TakeVersion(const char*, Context& c) {
    c.options.mode = HostMode::Version;
    return true;
}

struct Option {
    const char* name;
    int hasArgument;  // no_argument, required_argument or optional_argument
    char shortName;   // 0: none
    OptionAction action;
    // Options that choose where to draw: at most one of them, once.
    bool choosesScreen;
    // The option in the usage line, and what --help says of it.
    const char* usage;
    const char* help;
    // What a missing value is called, for required values.
    const char* valueName;
};

const Option OPTIONS[] = {
    {"window", optional_argument, 0, TakeWindow, true, "--window[=WxH]",
     "in an ordinary window of W x H pixels (default 1024x768)", nullptr},
    {"root", no_argument, 0, TakeRoot, true, "--root",
     "in the window that xscreensaver hands it (XSCREENSAVER_WINDOW),\n"
     "                   or in the root window",
     nullptr},
    {"window-id", required_argument, 0, TakeWindowId, true, "--window-id ID",
     "in the X window ID (decimal or 0x hex)", "a window id"},
    {"help", no_argument, 'h', TakeHelp, false, "--help", nullptr, nullptr},
    {"version", no_argument, 0, TakeVersion, false, "--version", nullptr, nullptr},
};
constexpr int OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

// What getopt_long answers for a non-option argument (with "-" first in the
// short options) and for a missing value (with ":" next).
constexpr int NOT_AN_OPTION = 1;
constexpr int MISSING_VALUE = ':';
constexpr int UNKNOWN = '?';
// Long options answer their row's index after these.
constexpr int FIRST_ROW = 256;

const Option* ShortOption(int c) {
    for (const Option& o : OPTIONS) {
        if (o.shortName != 0 && o.shortName == c) return &o;
    }
    return nullptr;
}

// The option that `argument` names, when it is --NAME or --NAME=VALUE.
const Option* NamedOption(const std::string& argument) {
    if (argument.compare(0, 2, "--") != 0) return nullptr;
    const std::string name = argument.substr(2, argument.find('=') - 2);
    for (const Option& o : OPTIONS) {
        if (name == o.name) return &o;
    }
    return nullptr;
}

}  // namespace

std::string HostUsage() {
    std::string line = "usage: orvelix [";
    for (int i = 0; i < OPTION_COUNT; ++i)
        line += (i > 0 ? " | " : "") + std::string(OPTIONS[i].usage);
    return line + "]";
}

std::string HostHelp() {
    std::string text = HostUsage() +
                       "\n\nStars seen through two gravitational lenses that circle the centre of "
                       "the screen.\n\n  (no option)      the animation over the whole primary "
                       "screen\n";
    for (const Option& o : OPTIONS) {
        if (o.help == nullptr) continue;
        std::string usage = "  " + std::string(o.usage);
        usage.resize(std::max<size_t>(usage.size() + 1, 19), ' ');
        text += usage + o.help + "\n";
    }
    return text +
           "  --help, --version  this text, or the version\n"
           "\n"
           "Keys: x (lower case) or Esc ends it, full-screen or in a window; as a screensaver's\n"
           "guest, keys are the screensaver's and SIGTERM, SIGINT or SIGHUP end it.\n"
           "Exit codes: 0 ended, 1 could not start (no display, no such window, not enough\n"
           "memory), 2 bad arguments.\n";
}

bool ParseHostCommandLine(int argc, const char* const* argv, const char* screensaverWindow,
                          HostOptions& options, std::string& error) {
    options = HostOptions{};
    option longOptions[OPTION_COUNT + 1] = {};
    std::string shortOptions = "-:";
    for (int i = 0; i < OPTION_COUNT; ++i) {
        longOptions[i] = option{OPTIONS[i].name, OPTIONS[i].hasArgument, nullptr, FIRST_ROW + i};
        if (OPTIONS[i].shortName != 0) shortOptions += OPTIONS[i].shortName;
    }
    Context context{options, screensaverWindow, error};
    bool screenChosen = false;
    opterr = 0;
    optind = 0;  // a fresh scan, as every call reads a new command line
    char* const* args = const_cast<char* const*>(argv);
    for (;;) {
        const int at = optind == 0 ? 1 : optind;
        const std::string argument = at < argc ? argv[at] : "";
        const int c = getopt_long(argc, args, shortOptions.c_str(), longOptions, nullptr);
        if (c == -1) return true;
        const Option* chosen = c >= FIRST_ROW && c < FIRST_ROW + OPTION_COUNT
                                   ? &OPTIONS[c - FIRST_ROW]
                                   : ShortOption(c);
        if (c == NOT_AN_OPTION) {
            error = "unexpected argument '" + std::string(optarg) + "'";
            return false;
        }
        if (c == MISSING_VALUE) {
            const Option* named = NamedOption(argument);
            error =
                "--" + std::string(named != nullptr ? named->name : "?") + " needs " +
                (named != nullptr && named->valueName != nullptr ? named->valueName : "a value");
            return false;
        }
        if (c == UNKNOWN || chosen == nullptr) {
            const Option* named = NamedOption(argument);
            if (named != nullptr && named->hasArgument == no_argument)
                error = "--" + std::string(named->name) + " takes no value";
            else
                error = "unknown option '" + argument.substr(0, argument.find('=')) + "'";
            return false;
        }
        if (chosen->choosesScreen && screenChosen) {
            error = "give one of --window, --root and --window-id, once";
            return false;
        }
        if (!chosen->action(optarg, context)) return false;
        if (options.mode == HostMode::Help || options.mode == HostMode::Version) return true;
        screenChosen = screenChosen || chosen->choosesScreen;
    }
}
