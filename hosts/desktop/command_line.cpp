/*
 * Reads the desktop program's command line into HostOptions and writes its usage and help, all
 * from the one table OPTIONS. ReadCommandLine hands each option's index to a callback in
 * ParseHostCommandLine, which checks that the choice of screen does not clash and then calls the
 * row's action; the actions share a Context that refers to the caller's options and error.
 * Settings go straight into options.settings. Rules that depend on several options, such as
 * --output needing --layer, are checked only after the whole line is read, so that order does not
 * matter.
 */
#include "hosts/desktop/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hosts/common/option_reader.h"
#include "platform/posix/printable.h"

namespace {

using Kind = window_system::ScreenRequest::Kind;

// An X window id: decimal, or hexadecimal after 0x, at most 32 bits.
bool ParseWindowId(const std::string& text, unsigned long& id) {
    // A bare "0x" is too short to count as hexadecimal, so it is read as decimal and refused at
    // the 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const size_t first = hex ? 2 : 0;
    if (text.size() <= first) return false;
    uint64_t value = 0;
    for (size_t i = first; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (hex ? !std::isxdigit(c) : !std::isdigit(c)) return false;
        const uint64_t digit = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
        value = value * (hex ? 16 : 10) + digit;
        // Checked after each digit, so value is at most 32 bits wide before the next
        // multiplication and the 64-bit sum cannot wrap, however long the text. For "0x1A" value
        // goes 1, then 1 * 16 + 10 = 26.
        if (value > UINT32_MAX) return false;
    }
    id = static_cast<unsigned long>(value);
    return true;
}

// WxH, each side from 1 to MAX_WINDOW_SIDE.
bool ParseSize(const std::string& text, int& width, int& height) {
    // Splits at the first 'x', lower case only. A second one, as in "1x2x3", lands in the height
    // and fails the digit test.
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    const std::string sides[2] = {text.substr(0, x), text.substr(x + 1)};
    int values[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        // Five digits reach 99999 at most, so the int sum below cannot overflow before the range
        // is checked. Leading zeros count towards the five.
        if (sides[i].empty() || sides[i].size() > 5) return false;
        for (const char c : sides[i]) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
            values[i] = values[i] * 10 + (c - '0');
        }
        if (values[i] < 1 || values[i] > MAX_WINDOW_SIDE) return false;
    }
    // Written only once both sides have passed, so a refused size leaves the caller's width and
    // height as they were.
    width = values[0];
    height = values[1];
    return true;
}

// What an option does with its value (nullptr when it has none); on
// failure it names the problem in `error`.
struct Context {
    HostOptions& options;
    std::string& error;
    // These two decide, after the whole line is read, whether the screensaver's window variable is
    // consulted.
    bool rootGiven = false;
    bool windowIdGiven = false;
    // Tells a second -delay from a -delay after --interval, since both find the interval already
    // given; only the wording of the error depends on it.
    bool delayGiven = false;
};
using OptionAction = bool (*)(const char* value, Context& context);

bool TakeWindow(const char* value, Context& c) {
    // The value is nullptr for a plain --window, which keeps the size already in the options. A
    // size must follow '=': in "--window 640x480" the size is a separate argument, which
    // ParseHostCommandLine refuses.
    if (value != nullptr && !ParseSize(value, c.options.screen.width, c.options.screen.height)) {
        c.error = "--window takes a size WxH, each side from 1 to " +
                  std::to_string(MAX_WINDOW_SIDE) + ", not " + Quoted(value);
        return false;
    }
    c.options.screen.kind = Kind::Window;
    return true;
}

// The window --root names is read once the whole line is: --window-id wins.
bool TakeRoot(const char* /*value*/, Context& c) {
    c.options.screen.kind = Kind::GuestWindow;
    c.rootGiven = true;
    return true;
}

bool TakeWindowId(const char* value, Context& c) {
    if (!ParseWindowId(value, c.options.screen.guestWindow)) {
        c.error = "--window-id takes a window id, decimal or 0x hex, not " + Quoted(value);
        return false;
    }
    // The same kind as --root sets, so the two may come in either order; windowIdGiven then keeps
    // the id from being overwritten.
    c.options.screen.kind = Kind::GuestWindow;
    c.windowIdGiven = true;
    return true;
}

bool TakeLayer(const char* value, Context& c) {
    if (std::strcmp(value, "background") == 0) {
        c.options.screen.kind = Kind::BackgroundLayer;
    } else if (std::strcmp(value, "overlay") == 0) {
        c.options.screen.kind = Kind::OverlayLayer;
    } else {
        c.error = "--layer takes background or overlay, not " + Quoted(value);
        return false;
    }
    return true;
}

bool TakeOutput(const char* value, Context& c) {
    if (*value == '\0') {
        c.error = "--output takes an output's name, such as HDMI-A-1, not ''";
        return false;
    }
    std::vector<std::string>& named = c.options.outputs;
    // Names are compared exactly as given and kept in the order of the command line. Whether such
    // an output exists is not checked here.
    if (std::find(named.begin(), named.end(), value) != named.end()) {
        c.error = "--output " + Printable(value) + " is given twice";
        return false;
    }
    named.push_back(value);
    return true;
}

bool TakeInstallXscreensaver(const char*, Context& c) {
    // Only records the action. The callback in ParseHostCommandLine puts an earlier action back if
    // there was one, so the actions need not check for it.
    c.options.action = HostAction::InstallXscreensaver;
    return true;
}

bool TakeHelp(const char*, Context& c) {
    c.options.action = HostAction::Help;
    return true;
}

bool TakeVersion(const char*, Context& c) {
    c.options.action = HostAction::Version;
    return true;
}

bool TakeFrameRate(const char*, Context& c) {
    c.options.showFrameRate = true;
    return true;
}

// The hacks' delay between frames, in microseconds: the interval to the
// nearest millisecond, within the interval's range.
bool TakeDelay(const char* value, Context& c) {
    const SettingRow& interval = SETTINGS[SETTING_INTERVAL];
    // The interval's range is in milliseconds, so its limits are scaled to microseconds before the
    // value is read. A value inside them still lies inside the range after the rounding below.
    const uint64_t low = interval.range.low * 1000, high = interval.range.high * 1000;
    uint64_t microseconds = 0;
    if (!ReadWholeNumber(value, low, high, microseconds)) {
        c.error = "-delay takes microseconds from " + std::to_string(low) + " to " +
                  std::to_string(high) + ", not " + Quoted(value);
        return false;
    }
    // Catches --interval or -delay earlier on the line. An --interval that comes later is refused
    // by ReadSettingOption, because the flag is set below.
    if (c.options.settings.given[SETTING_INTERVAL]) {
        c.error = c.delayGiven ? "-delay is given twice"
                               : "-delay and --interval both set the interval: give one, once";
        return false;
    }
    c.delayGiven = true;
    // Adding half a millisecond before the whole division rounds to the nearest: 20400 gives 20900
    // / 1000 = 20, and 20500 gives 21000 / 1000 = 21.
    c.options.settings.value[SETTING_INTERVAL] = (microseconds + 500) / 1000;
    c.options.settings.given[SETTING_INTERVAL] = true;
    return true;
}

bool TakeDisplay(const char* value, Context& c) {
    // An empty name would leave DISPLAY as it was, and draw elsewhere.
    if (*value == '\0') {
        c.error = "-display takes an X display such as :0, not ''";
        return false;
    }
    c.options.xDisplay = value;
    return true;
}

// Options of the hacks' that ask for what Orvelix does anyway or cannot
// use (a private colour map, a visual, two-colour drawing, stereo pairs,
// a window's geometry): taken, so that a framework's command line runs.
bool TakeNothing(const char*, Context&) {
    // The value needs no reading but is still consumed, because rows such as -geometry declare
    // required_argument. Declared without one, its value would arrive as a separate argument and
    // be refused.
    return true;
}

// One option as getopt needs it, with what it does and how the help shows it. The action gets a
// value that is not nullptr only if the row takes one, so actions that use theirs without a test
// belong on rows with required_argument.
struct Option {
    OptionRow row;
    OptionAction action;
    // Where an option draws: each at most once, and alone but for --root
    // with --window-id, as a screensaver's settings pass them (the id wins).
    enum Screen { NONE, WINDOW, ROOT, WINDOW_ID, LAYER } screen;
    // The modes and actions make the usage line's choices, and a mode's
    // detail follows them; the hacks' options are listed apart, those that
    // change nothing on one line together.
    enum Group { MODE, MODE_DETAIL, HACK, HACK_IGNORED } group;
    // The option in the usage line, and what --help says of it.
    const char* usage;
    // May be nullptr for a mode or action, which HostHelp then leaves out of its list, and for an
    // ignored option, of which only the usage is shown. A row of group HACK needs a text, since
    // HostHelp uses it without a test.
    const char* help;
};

// The position in this table is the option's index in ParseHostCommandLine, and the order is also
// that of the usage line and the help. Continuation lines in the help texts are indented by hand
// with 19 spaces, HelpLine's default column, so the two must change together. "-install" is also
// the start of --install-xscreensaver, but getopt prefers an exact name, so it reaches its own
// row.
const Option OPTIONS[] = {
    {{"window", optional_argument, 0, nullptr},
     TakeWindow,
     Option::WINDOW,
     Option::MODE,
     "--window[=WxH]",
     "in an ordinary window of W x H pixels (default 1024x768)"},
    {{"root", no_argument, 0, nullptr},
     TakeRoot,
     Option::ROOT,
     Option::MODE,
     "--root",
     "in the window that xscreensaver hands it (XSCREENSAVER_WINDOW),\n"
     "                   or in the root window"},
    {{"window-id", required_argument, 0, "a window id"},
     TakeWindowId,
     Option::WINDOW_ID,
     Option::MODE,
     "--window-id ID",
     "in the X window ID (decimal or 0x hex)"},
    {{"layer", required_argument, 0, "background or overlay"},
     TakeLayer,
     Option::LAYER,
     Option::MODE,
     "--layer LAYER",
     "on every output of a Wayland compositor with the layer shell:\n"
     "                   background (a live wallpaper) or overlay (over everything,\n"
     "                   until a key or the pointer moves)"},
    {{"output", required_argument, 0, "an output's name"},
     TakeOutput,
     Option::NONE,
     Option::MODE_DETAIL,
     "--output NAME",
     "with --layer: only on the output NAME (as HDMI-A-1); may be\n"
     "                   given for each output wanted (default: every output)"},
    {{"install-xscreensaver", no_argument, 0, nullptr, true},
     TakeInstallXscreensaver,
     Option::NONE,
     Option::MODE,
     "--install-xscreensaver",
     "adds 'orvelix --root' to the animations of ~/.xscreensaver,\n"
     "                   once"},
    {{"help", no_argument, 'h', nullptr, true},
     TakeHelp,
     Option::NONE,
     Option::MODE,
     "--help",
     nullptr},
    {{"version", no_argument, 0, nullptr, true},
     TakeVersion,
     Option::NONE,
     Option::MODE,
     "--version",
     nullptr},
    {{"fps", no_argument, 0, nullptr},
     TakeFrameRate,
     Option::NONE,
     Option::HACK,
     "-fps",
     "shows the frame rate in the bottom-left corner"},
    {{"delay", required_argument, 0, "microseconds"},
     TakeDelay,
     Option::NONE,
     Option::HACK,
     "-delay US",
     "the interval in microseconds, to the nearest millisecond"},
    {{"display", required_argument, 0, "an X display"},
     TakeDisplay,
     Option::NONE,
     Option::HACK,
     "-display D",
     "draws on the X display D"},
    {{"install", no_argument, 0, nullptr},
     TakeNothing,
     Option::NONE,
     Option::HACK_IGNORED,
     "-install",
     nullptr},
    {{"visual", required_argument, 0, "a visual"},
     TakeNothing,
     Option::NONE,
     Option::HACK_IGNORED,
     "-visual V",
     nullptr},
    {{"mono", no_argument, 0, nullptr},
     TakeNothing,
     Option::NONE,
     Option::HACK_IGNORED,
     "-mono",
     nullptr},
    {{"pair", no_argument, 0, nullptr},
     TakeNothing,
     Option::NONE,
     Option::HACK_IGNORED,
     "-pair",
     nullptr},
    {{"geometry", required_argument, 0, "a geometry"},
     TakeNothing,
     Option::NONE,
     Option::HACK_IGNORED,
     "-geometry G",
     nullptr},
};
// Passed to ReadCommandLine as the number of the host's own options; indexes from here on belong
// to the settings.
constexpr int OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

// The settings the desktop program takes, in the table's order.
const std::vector<const SettingRow*>& DesktopSettings() {
    // Built on the first call and kept until the program ends, so the help and the parser work
    // from the same rows.
    static const std::vector<const SettingRow*> rows = SettingsOn(ON_DESKTOP);
    return rows;
}

}  // namespace

std::string HostUsage() {
    std::string line = "usage: orvelix [";
    bool first = true;
    // Two passes, because the choices share one pair of brackets while each detail follows in its
    // own, as "[--window[=WxH] | --root | ...] [--output NAME]...".
    for (const Option& o : OPTIONS) {
        if (o.group != Option::MODE) continue;
        line += (first ? "" : " | ") + std::string(o.usage);
        first = false;
    }
    line += "]";
    for (const Option& o : OPTIONS)
        if (o.group == Option::MODE_DETAIL) line += " [" + std::string(o.usage) + "]...";
    return line + " [SETTINGS] [HACK OPTIONS]";
}

std::string HostHelp() {
    std::string text = HostUsage() +
                       "\n\nStars seen through two gravitational lenses that circle the centre of "
                       "the screen.\n\n  (no option)      the animation over the whole primary "
                       "screen\n";
    for (const Option& o : OPTIONS)
        if ((o.group == Option::MODE || o.group == Option::MODE_DETAIL) && o.help != nullptr)
            text += HelpLine(o.usage, o.help);
    text += "  --help, --version  this text, or the version\n\nSettings, in every mode:\n";
    for (const SettingRow* row : DesktopSettings())
        text += HelpLine("--" + std::string(row->name) + " " + row->valueName,
                         SettingHelp(*row, ON_DESKTOP));
    text += "\nHack options, as xscreensaver's hacks take them:\n";
    std::string ignored;
    for (const Option& o : OPTIONS) {
        if (o.group == Option::HACK) text += HelpLine(o.usage, o.help);
        // Gathers the usages into one list, "-install, -visual V, ...", printed after the loop so
        // that it follows the options that do something.
        if (o.group == Option::HACK_IGNORED)
            ignored += (ignored.empty() ? "" : ", ") + std::string(o.usage);
    }
    text += "  " + ignored + ": taken, and change nothing here\n";
    return text +
           "\n"
           "Options take one dash or two (-root); --install-xscreensaver, --help and\n"
           "--version only when written in full. --window-id wins over --root, as\n"
           "xscreensaver-settings passes both for its preview.\n"
           "On a scaled Wayland output (output * scale 2) the pixel size not given is the\n"
           "output's scale, so that the stars look as at scale 1; elsewhere it is 1.\n"
           "\n"
           "Keys: x (lower case) or Esc ends it, full-screen or in a window; as a screensaver's\n"
           "guest, keys are the screensaver's and SIGTERM, SIGINT or SIGHUP end it. The\n"
           "overlay ends on any key, a button or the pointer moving; the background on a\n"
           "signal.\n"
           "Exit codes: 0 ended, 1 failed (no display, no such window, not enough memory,\n"
           "~/.xscreensaver not written), 2 bad arguments.\n";
}

// Starts from default options, so nothing from an earlier call remains. On false, options may hold
// what was read before the mistake, and only error is meant for use. screensaverWindow may be
// nullptr or empty, and matters only for --root without --window-id.
bool ParseHostCommandLine(int argc, const char* const* argv, const char* screensaverWindow,
                          HostOptions& options, std::string& error) {
    options = HostOptions{};
    std::vector<OptionRow> rows;
    // Copied in table order, so that the index the reader answers also finds the option in
    // OPTIONS.
    for (const Option& o : OPTIONS) rows.push_back(o.row);
    Context context{options, error};
    // Which screen choices were seen, indexed by Option::Screen. The size and the loop below rely
    // on WINDOW being the first choice and LAYER the last, so a new one goes between them.
    bool screens[Option::LAYER + 1] = {};
    const auto option = [&](int row, const char* value) {
        const Option& chosen = OPTIONS[row];
        if (chosen.screen != Option::NONE) {
            // The same choice given twice clashes at once. Otherwise any other choice seen before
            // clashes, except the pair of --root and --window-id: "--root --window-id 5" passes,
            // and a --window after it still fails on both.
            bool clash = screens[chosen.screen];
            for (int other = Option::WINDOW; other <= Option::LAYER; ++other) {
                const bool guestPair =
                    (chosen.screen == Option::ROOT && other == Option::WINDOW_ID) ||
                    (chosen.screen == Option::WINDOW_ID && other == Option::ROOT);
                if (other != chosen.screen && screens[other] && !guestPair) clash = true;
            }
            if (clash) {
                error =
                    "give --window, --root, --window-id or --layer, once (--root may come with "
                    "--window-id)";
                return Taken::Fail;
            }
            screens[chosen.screen] = true;
        }
        // An action (--help, --version, --install-xscreensaver) does all
        // there is to do, but every argument is read as before it, so that
        // a mistake after it is refused too; the first action given runs.
        const HostAction taken = options.action;
        // The action before this option was noted above, since the call may overwrite it. With
        // "--version --help", taken is Version, TakeHelp sets Help, and the next line restores
        // Version.
        if (!chosen.action(value, context)) return Taken::Fail;
        if (taken != HostAction::Draw) options.action = taken;
        return Taken::Next;
    };
    const auto argument = [&](const char* value) {
        error = "unexpected argument " + Quoted(value);
        return Taken::Fail;
    };
    // One dash or two, as screensaver frameworks and their hacks write them.
    const CommandLine line{argc, argv, rows.data(), OPTION_COUNT, OptionReader::Dashes::OneOrTwo};
    // -delay and --interval meet in options.settings: the action writes there through the context,
    // and ReadCommandLine writes the settings to the same place, so each sees the other's flag.
    if (!ReadCommandLine(line, DesktopSettings(), ON_DESKTOP, options.settings, option, argument,
                         error))
        return false;
    // An action draws nothing, so the checks that concern drawing are skipped: --output with
    // --help but without --layer is accepted.
    if (options.action != HostAction::Draw) return true;
    if (!options.outputs.empty() && options.screen.kind != Kind::BackgroundLayer &&
        options.screen.kind != Kind::OverlayLayer) {
        error = "--output picks the outputs --layer draws on, and needs it";
        return false;
    }
    // With --window-id the variable is not even parsed, so a malformed one does no harm there.
    // Without it, an unset or empty variable leaves the id at 0, and any other text has to be a
    // valid window id.
    if (context.rootGiven && !context.windowIdGiven) {
        options.screen.guestWindow = 0;
        const char* named = screensaverWindow;
        if (named != nullptr && *named != '\0' &&
            !ParseWindowId(named, options.screen.guestWindow)) {
            error = "XSCREENSAVER_WINDOW is not a window id: " + Quoted(named);
            return false;
        }
    }
    return true;
}
