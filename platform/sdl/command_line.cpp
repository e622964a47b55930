/*
 * Turns the arguments into a HostOptions, or into a one-line error for the caller to print. A
 * single pass over argv picks the mode, and two strict parsers read window ids and sizes, refusing
 * a text with any stray character instead of reading part of it. The parsers set their results
 * only on success, so a refused value never reaches the options. The usage and help texts repeat
 * the option names by hand and must change along with the parser.
 */
#include "platform/sdl/command_line.h"

#include <cctype>
#include <cstdint>

const char* const HOST_USAGE =
    "usage: orvelix [--window[=WxH] | --root | --window-id ID | --help | --version]";

const char* const HOST_HELP =
    "usage: orvelix [--window[=WxH] | --root | --window-id ID | --help | --version]\n"
    "\n"
    "Stars seen through two gravitational lenses that circle the centre of the screen.\n"
    "\n"
    "  (no option)      the animation over the whole primary screen\n"
    "  --window[=WxH]   in an ordinary window of W x H pixels (default 1024x768)\n"
    "  --root           in the window that xscreensaver hands it (XSCREENSAVER_WINDOW),\n"
    "                   or in the root window\n"
    "  --window-id ID   in the X window ID (decimal or 0x hex)\n"
    "  --help, --version  this text, or the version\n"
    "\n"
    "Keys: x (lower case) or Esc ends it, full-screen or in a window; as a screensaver's\n"
    "guest, keys are the screensaver's and SIGTERM, SIGINT or SIGHUP end it.\n"
    "Exit codes: 0 ended, 1 could not start (no display, no such window, not enough\n"
    "memory), 2 bad arguments.\n";

namespace {

// An X window id: decimal, or hexadecimal after 0x, at most 32 bits.
bool ParseWindowId(const std::string& text, unsigned long& id) {
    // A bare "0x" is too short to count as hex, so it is read as decimal and refused at the 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const size_t first = hex ? 2 : 0;
    if (text.size() <= first) return false;
    uint64_t value = 0;
    for (size_t i = first; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (hex ? !std::isxdigit(c) : !std::isdigit(c)) return false;
        const uint64_t digit = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
        // Checked after each digit, so value is at most 32 bits before the next step and the
        // 64-bit sum cannot overflow. "0x1F" gives 1, then 1 * 16 + 15 = 31; "4294967296" is
        // refused at its last digit.
        value = value * (hex ? 16 : 10) + digit;
        if (value > UINT32_MAX) return false;
    }
    id = static_cast<unsigned long>(value);
    return true;
}

// WxH, each side from 1 to MAX_WINDOW_SIDE.
bool ParseSize(const std::string& text, int& width, int& height) {
    // Splits at the first lower-case x: "800x600" gives "800" and "600", while "1x2x3" leaves
    // "2x3", refused for its x.
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    const std::string sides[2] = {text.substr(0, x), text.substr(x + 1)};
    int values[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        // Five digits make at most 99999, which keeps the sum below within an int; leading zeros
        // count towards the five.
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

}  // namespace

bool ParseHostCommandLine(int argc, const char* const* argv, const char* screensaverWindow,
                          HostOptions& options, std::string& error) {
    // Starts from the defaults, so no arguments at all means full screen.
    options = HostOptions{};
    bool modeGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t equals = arg.find('=');
        // Without an equals sign this is the whole argument, since substr then runs to the end.
        const std::string name = arg.substr(0, equals);
        // Ends the parse at once, even after a mode option; what follows is not checked, but an
        // error earlier in the line has already been returned.
        if (arg == "--help" || arg == "-h") {
            options.mode = HostMode::Help;
            return true;
        }
        if (arg == "--version") {
            options.mode = HostMode::Version;
            return true;
        }
        // Compares the name without its value, so "--root --window=800x600" is refused here too,
        // as is the same option twice.
        if (modeGiven && (name == "--root" || name == "--window-id" || name == "--window")) {
            error = "give one of --window, --root and --window-id, once";
            return false;
        }
        if (name == "--root" && equals != std::string::npos) {
            error = "--root takes no value";
            return false;
        }
        if (name == "--window") {
            if (equals != std::string::npos &&
                !ParseSize(arg.substr(equals + 1), options.width, options.height)) {
                error = "--window takes a size WxH, each side from 1 to " +
                        std::to_string(MAX_WINDOW_SIDE) + ", not '" + arg.substr(equals + 1) + "'";
                return false;
            }
            options.mode = HostMode::Window;
            modeGiven = true;
        } else if (arg == "--root") {
            options.mode = HostMode::GuestWindow;
            options.windowId = 0;
            // Unset or empty leaves the id at 0, the root window; any other text must parse.
            if (screensaverWindow != nullptr && *screensaverWindow != '\0' &&
                !ParseWindowId(screensaverWindow, options.windowId)) {
                error = "XSCREENSAVER_WINDOW is not a window id: '" +
                        std::string(screensaverWindow) + "'";
                return false;
            }
            modeGiven = true;
        } else if (name == "--window-id") {
            std::string value;
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < argc) {
                // Takes the next argument whatever it looks like and steps past it: in
                // "--window-id --help" the second word is the value, and is refused as an id.
                value = argv[++i];
            } else {
                error = "--window-id needs a window id";
                return false;
            }
            if (!ParseWindowId(value, options.windowId)) {
                error = "--window-id takes a window id, decimal or 0x hex, not '" + value + "'";
                return false;
            }
            options.mode = HostMode::GuestWindow;
            modeGiven = true;
        } else {
            // The size test lets an empty argument be reported as unexpected.
            error = arg.size() > 0 && arg[0] == '-' ? "unknown option '" + name + "'"
                                                    : "unexpected argument '" + arg + "'";
            return false;
        }
    }
    return true;
}
