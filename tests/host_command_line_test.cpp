// The desktop program's command line, without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/application.h"
#include "hosts/desktop/command_line.h"

namespace {

using Kind = window_system::ScreenRequest::Kind;

// What a command line asks for: a step, or to draw on a kind of screen.
struct Mode {
    // Compared for each accepted command line. The kind below is compared only when this is Draw.
    HostAction action;
    // For the steps that draw nothing this is a filler. FullScreen serves, because the size check
    // in the loop below runs only for Window.
    Kind kind;
};
constexpr Mode DRAW_FULL_SCREEN{HostAction::Draw, Kind::FullScreen};
constexpr Mode DRAW_GUEST_WINDOW{HostAction::Draw, Kind::GuestWindow};
constexpr Mode DRAW_WINDOW{HostAction::Draw, Kind::Window};
constexpr Mode DRAW_BACKGROUND{HostAction::Draw, Kind::BackgroundLayer};
constexpr Mode DRAW_OVERLAY{HostAction::Draw, Kind::OverlayLayer};
// Help, version and install rows don't have their screen kind checked, so `--root -h` passes as
// HELP although --root asked for a guest window.
constexpr Mode HELP{HostAction::Help, Kind::FullScreen};
constexpr Mode VERSION{HostAction::Version, Kind::FullScreen};
constexpr Mode INSTALL{HostAction::InstallXscreensaver, Kind::FullScreen};

// One row of the table: what goes in, then what must come out. `ok` decides which of the rest is
// read: an accepted row uses mode, windowId and perhaps the size, a refused row uses only `said`.
// Fields are filled by position, so a new one belongs at the end with a default, or the existing
// rows shift.
struct Case {
    // Without the program's name, which Parse puts in front.
    std::vector<std::string> args;
    // Null stands for an unset variable and "" for one set to nothing. With --root both must give
    // window id 0.
    const char* screensaverWindow;  // XSCREENSAVER_WINDOW, or nullptr
    bool ok;
    Mode mode;
    // Compared in each accepted row, so rows that name no window also prove that the id stays 0.
    unsigned long windowId;
    // Searched for as a substring, so a row can quote just the telling part, such as the rejected
    // value. Accepted rows leave it empty and it isn't read.
    const char* said;  // part of the error for a bad case
    // The size expected of a plain --window. Rows that give a size override both, and rows for
    // other kinds never have them compared.
    int width = 1024, height = 768;
};

// Reads `args` after the program's name, with XSCREENSAVER_WINDOW as
// `screensaverWindow`.
bool Parse(const std::vector<std::string>& args, const char* screensaverWindow,
           HostOptions& options, std::string& error) {
    // The name fills slot 0 as in main, so args[0] lands in argv[1]. The pointers borrow the
    // strings in `args`, which the callers' tables keep alive beyond the call. No null pointer is
    // added at the end as main's argv has, so the count passed below is the only limit on reading.
    std::vector<const char*> argv{"orvelix"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    // The result and both outputs go back untouched. Callers pass a new HostOptions and an empty
    // error for each call, so what they see comes from this parse alone.
    return ParseHostCommandLine(static_cast<int>(argv.size()), argv.data(), screensaverWindow,
                                options, error);
}

// The case's arguments, each in brackets.
std::string Joined(const std::vector<std::string>& args) {
    // The brackets make empty arguments and stray spaces visible in a failure: {"--window-id", ""}
    // becomes " [--window-id] []", and "12 " shows as "[12 ]". No arguments give an empty string.
    std::string joined;
    for (const std::string& a : args) joined += " [" + a + "]";
    return joined;
}

// Runs a table of command lines through Parse and checks the outcome of each: the fields of
// HostOptions where the line is accepted, the error text where it is refused. Rows don't depend on
// one another, so they can be added or moved freely.
TEST(HostCommandLine, ModesAndBadArguments) {
    // Short names to keep the rows narrow. `full` does two jobs: it is the mode expected of an
    // empty command line, and the filler in refused rows, where the mode isn't read.
    const Mode full = DRAW_FULL_SCREEN, guest = DRAW_GUEST_WINDOW, window = DRAW_WINDOW;
    // Limits are tested from both sides. A window side of 16384 passes and 16385 fails; a window
    // id of 0xffffffff passes, while 4294967296, one more, fails in decimal and in hex. The ids
    // 0x2a00007 and 44040199 are the same number, which shows that XSCREENSAVER_WINDOW is read in
    // either base. In the escape rows "\\n" is a backslash and an n, the text expected in place of
    // a real line break.
    const Case cases[] = {
        {{"--window"}, nullptr, true, window, 0, ""},
        {{"--window=640x400"}, nullptr, true, window, 0, "", 640, 400},
        {{"--window=1x16384"}, nullptr, true, window, 0, "", 1, 16384},
        {{"--help"}, nullptr, true, HELP, 0, ""},
        {{"--root", "-h"}, nullptr, true, HELP, 0, ""},
        {{"--version"}, nullptr, true, VERSION, 0, ""},
        {{"-install-xscreensaver"}, nullptr, true, INSTALL, 0, ""},
        {{"--install-xscreensaver", "--root"}, nullptr, true, INSTALL, 0, ""},
        // An action refuses a mistake after it as before it, and the first
        // action given runs.
        {{"--install-xscreensaver", "--bogus"},
         nullptr,
         false,
         full,
         0,
         "unknown option '--bogus'"},
        {{"--version", "--nonsense"}, nullptr, false, full, 0, "unknown option '--nonsense'"},
        {{"--help", "--stars", "0"}, nullptr, false, full, 0, "--stars takes a whole number"},
        {{"--help", "--window", "--root"}, nullptr, false, full, 0, "give --window, --root"},
        {{"--version", "--help"}, nullptr, true, VERSION, 0, ""},
        {{"--stars", "5", "--version", "--seed", "1"}, nullptr, true, VERSION, 0, ""},
        {{"--window=0x400"}, nullptr, false, full, 0, "not '0x400'"},
        {{"--window=640x-4"}, nullptr, false, full, 0, "not '640x-4'"},
        {{"--window=640"}, nullptr, false, full, 0, "not '640'"},
        {{"--window=640x400x2"}, nullptr, false, full, 0, "not '640x400x2'"},
        {{"--window=16385x10"}, nullptr, false, full, 0, "not '16385x10'"},
        {{"--window="}, nullptr, false, full, 0, "not ''"},
        {{"--window", "640x400"}, nullptr, false, full, 0, "unexpected argument '640x400'"},
        {{"--window", "--root"}, nullptr, false, full, 0, "once"},
        {{}, nullptr, true, full, 0, ""},
        {{}, "0x400001", true, full, 0, ""},  // the variable alone changes nothing
        {{"--root"}, nullptr, true, guest, 0, ""},
        {{"--root"}, "", true, guest, 0, ""},
        {{"--root"}, "0x2a00007", true, guest, 0x2a00007, ""},
        {{"--root"}, "44040199", true, guest, 44040199, ""},
        {{"--window-id", "123"}, nullptr, true, guest, 123, ""},
        {{"--window-id", "0X1f"}, "0x5", true, guest, 0x1f, ""},
        {{"--window-id=0xffffffff"}, nullptr, true, guest, 0xffffffff, ""},
        {{"--window-id", "0"}, nullptr, true, guest, 0, ""},  // well formed; no such window
        {{"--window-id"}, nullptr, false, full, 0, "needs a window id"},
        {{"--window-id", ""}, nullptr, false, full, 0, "not ''"},
        {{"--window-id", "abc"}, nullptr, false, full, 0, "not 'abc'"},
        {{"--window-id", "0x"}, nullptr, false, full, 0, "not '0x'"},
        {{"--window-id", "0xg1"}, nullptr, false, full, 0, "not '0xg1'"},
        {{"--window-id", "12 "}, nullptr, false, full, 0, "not '12 '"},
        {{"--window-id", "-5"}, nullptr, false, full, 0, "not '-5'"},
        {{"--window-id", "4294967296"}, nullptr, false, full, 0, "not '4294967296'"},
        {{"--window-id", "0x100000000"}, nullptr, false, full, 0, "not '0x100000000'"},
        {{"--root"}, "window", false, full, 0, "XSCREENSAVER_WINDOW is not a window id"},
        {{"--root=1"}, nullptr, false, full, 0, "--root takes no value"},
        // As xscreensaver-settings starts a preview: the window id wins
        // over --root, in either order, whatever XSCREENSAVER_WINDOW says.
        {{"--root", "--window-id", "0xA00DD4"}, "0xA00DD4", true, guest, 0xA00DD4, ""},
        {{"--root", "--window-id", "5"}, nullptr, true, guest, 5, ""},
        {{"--window-id", "5", "--root"}, "0x9", true, guest, 5, ""},
        {{"--root", "--window-id", "5"}, "window", true, guest, 5, ""},
        // One dash, as the hacks and many ~/.xscreensaver files write them.
        {{"-root"}, nullptr, true, guest, 0, ""},
        {{"-root"}, "0x2a", true, guest, 0x2a, ""},
        {{"-window-id", "7"}, nullptr, true, guest, 7, ""},
        {{"-window-id=0x7"}, nullptr, true, guest, 7, ""},
        {{"-root", "-window-id", "8"}, nullptr, true, guest, 8, ""},
        {{"-window"}, nullptr, true, window, 0, ""},
        {{"-window=640x400"}, nullptr, true, window, 0, "", 640, 400},
        {{"-window-id"}, nullptr, false, full, 0, "-window-id needs a window id"},
        {{"-root=1"}, nullptr, false, full, 0, "-root takes no value"},
        // Every other pair or repeat is still refused.
        {{"--root", "--root"}, nullptr, false, full, 0, "once"},
        {{"-root", "--root"}, nullptr, false, full, 0, "once"},
        {{"--window-id", "5", "--window-id", "6"}, nullptr, false, full, 0, "once"},
        {{"--window", "--window-id", "5"}, nullptr, false, full, 0, "once"},
        {{"--window-id", "5", "-window"}, nullptr, false, full, 0, "once"},
        {{"--layer", "background"}, nullptr, true, DRAW_BACKGROUND, 0, ""},
        {{"-layer=overlay"}, nullptr, true, DRAW_OVERLAY, 0, ""},
        {{"--layer", "top"}, nullptr, false, full, 0, "background or overlay, not 'top'"},
        {{"--layer"}, nullptr, false, full, 0, "--layer needs background or overlay"},
        {{"--layer", "overlay", "--window"}, nullptr, false, full, 0, "once"},
        {{"--root", "--layer", "overlay"}, nullptr, false, full, 0, "once"},
        {{"--layer", "overlay", "--layer", "background"}, nullptr, false, full, 0, "once"},
        {{"--layer", "background", "--output", "HDMI-A-1", "-output=DP-1"},
         nullptr,
         true,
         DRAW_BACKGROUND,
         0,
         ""},
        {{"--output", "DP-1"}, nullptr, false, full, 0, "--output picks the outputs --layer"},
        {{"--output", "DP-1", "--window"}, nullptr, false, full, 0, "and needs it"},
        {{"--layer", "overlay", "--output", ""},
         nullptr,
         false,
         full,
         0,
         "--output takes an output's name, such as HDMI-A-1, not ''"},
        {{"--layer", "overlay", "--output", "DP-1", "--output", "DP-1"},
         nullptr,
         false,
         full,
         0,
         "--output DP-1 is given twice"},
        // Actions only in full: -install is the hacks' option, and an
        // abbreviation of an action names it.
        {{"-install", "--root", "--window-id", "9"}, nullptr, true, guest, 9, ""},
        {{"-install-x"},
         nullptr,
         false,
         full,
         0,
         "'-install-x' is short for --install-xscreensaver, which runs only when written in full"},
        {{"--install-xscreen"}, nullptr, false, full, 0, "short for --install-xscreensaver"},
        {{"--hel"}, nullptr, false, full, 0, "'--hel' is short for --help"},
        {{"-vers"}, nullptr, false, full, 0, "'-vers' is short for --version"},
        {{"--lay", "background"}, nullptr, true, DRAW_BACKGROUND, 0, ""},  // a mode, short
        {{"--nope"}, nullptr, false, full, 0, "unknown option '--nope'"},
        {{"-nope"}, nullptr, false, full, 0, "unknown option '-nope'"},
        {{"--root", "extra"}, nullptr, false, full, 0, "unexpected argument 'extra'"},
        // Control characters are shown escaped, so that the error stays one line.
        {{"--window-id", "12\n3"}, nullptr, false, full, 0, "not '12\\n3'"},
        {{"--root"}, "0x1\n2", false, full, 0, "window id: '0x1\\n2'"},
        {{"--window=1x\t1"}, nullptr, false, full, 0, "not '1x\\t1'"},
        {{"--no\x1b[2J"}, nullptr, false, full, 0, "unknown option '--no\\x1B[2J'"},
        {{"--root", "a\nb"}, nullptr, false, full, 0, "unexpected argument 'a\\nb'"},
    };
    for (const Case& c : cases) {
        // Names the row in failure messages, since they would otherwise all point at the same
        // lines. The null test is needed because appending a null char pointer to a std::string is
        // undefined. A variable set to "" still prints " with ", which tells it from an unset one.
        SCOPED_TRACE(Joined(c.args) + (c.screensaverWindow
                                           ? std::string(" with ") + c.screensaverWindow
                                           : std::string()));
        // Made anew for each row, so a value set by one command line can't satisfy the checks of
        // the next.
        HostOptions options;
        std::string error;
        const bool ok = Parse(c.args, c.screensaverWindow, options, error);
        // EXPECT, not ASSERT, so that one wrong row doesn't hide the results of the rows after it.
        EXPECT_EQ(ok, c.ok) << error;
        // Follows the expected result, not the actual one. A row that is wrongly refused therefore
        // also reports mismatches in the options, and the first failure is the one to read.
        if (c.ok) {
            EXPECT_EQ(options.action, c.mode.action);
            if (c.mode.action == HostAction::Draw) {
                EXPECT_EQ(options.screen.kind, c.mode.kind);
            }
            // Checked for the other modes and steps too, where 0 is expected. An id of 0 alone
            // doesn't show where it came from: `--root` without the variable and `--window-id 0`
            // both give it.
            EXPECT_EQ(options.screen.guestWindow, c.windowId);
            // Only a window takes its size from the command line in these rows, so for other kinds
            // the defaults in Case mean nothing.
            if (c.mode.kind == Kind::Window) {
                EXPECT_EQ(options.screen.width, c.width);
                EXPECT_EQ(options.screen.height, c.height);
            }
        } else {
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
            // Holds for all refused rows, not just those with control characters: whatever the
            // user typed, the message must fit on one line.
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        }
    }
}

}  // namespace

// The settings, in every mode that draws: their values, their ranges and
// their errors, each naming the option and what it takes.
TEST(HostCommandLine, Settings) {
    // Holds no expected values: the rows show only what is accepted or refused. What the accepted
    // text turns into is checked once, after the loop.
    struct SettingCase {
        std::vector<std::string> args;
        bool ok;
        const char* said;
    };
    // Most rows sit on a limit or just past it, so changing a range means changing its rows here.
    // Periods and masses may have up to three decimals: 600.000 passes, while 600.001 is out of
    // range and 1.2345 has a digit too many. A point needs digits on both sides, so "1." and ".5"
    // are refused, as are exponents and "nan". The 23-digit star count checks that a number too
    // large for 64 bits is refused and doesn't wrap round into the range.
    const SettingCase cases[] = {
        {{"--stars", "1"}, true, ""},
        {{"--stars=100000", "--window"}, true, ""},
        {{"-root", "-stars", "500"}, true, ""},
        {{"--stars", "0"}, false, "--stars takes a whole number from 1 to 100000, not '0'"},
        {{"--stars", "100001"}, false, "not '100001'"},
        {{"--stars", "12a"}, false, "not '12a'"},
        {{"--stars", "-5"}, false, "not '-5'"},
        {{"--stars", "99999999999999999999999"}, false, "not '99999999999999999999999'"},
        {{"--stars"}, false, "--stars needs a value"},
        {{"--stars", "5", "--stars", "6"}, false, "--stars is given twice"},
        {{"--period", "1"}, true, ""},
        {{"--period", "600.000"}, true, ""},
        {{"--period", "2.5"}, true, ""},
        {{"--period", "0.999"}, false, "--period takes seconds from 1 to 600"},
        {{"--period", "600.001"}, false, "not '600.001'"},
        {{"--period", "1.2345"}, false, "not '1.2345'"},
        {{"--period", "1."}, false, "not '1.'"},
        {{"--period", ".5"}, false, "not '.5'"},
        {{"--period", "1e2"}, false, "not '1e2'"},
        {{"--mass", "1"}, true, ""},
        {{"--mass", "1024"}, true, ""},
        {{"--mass", "0.999"}, false, "--mass takes a number from 1 to 1024"},
        {{"--mass", "1024.001"}, false, "not '1024.001'"},
        {{"--mass", "nan"}, false, "not 'nan'"},
        {{"--interval", "10"}, true, ""},
        {{"--interval", "1000"}, true, ""},
        {{"--interval", "9"}, false, "--interval takes a whole number from 10 to 1000, not '9'"},
        {{"--pixel-size", "8"}, true, ""},
        {{"--pixel-size", "9"}, false, "--pixel-size takes a whole number from 1 to 8, not '9'"},
        {{"--seed", "4294967295"}, true, ""},
        {{"--seed", "4294967296"}, false, "--seed takes a whole number from 0 to 4294967295"},
        {{"--background", "A0b1C2"}, true, ""},
        {{"--background", "12345"}, false, "--background takes six hex digits RRGGBB, not '12345'"},
        {{"--background", "12345g"}, false, "not '12345g'"},
        {{"--stars", "1\n2"}, false, "not '1\\n2'"},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        HostOptions options;
        std::string error;
        // The variable is passed as unset, so the row with -root doesn't depend on the environment
        // the tests run in.
        EXPECT_EQ(Parse(c.args, nullptr, options, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
        }
    }

    // What the values become, and the defaults where none is given.
    std::vector<const char*> argv{"orvelix",      "--window", "--stars",      "77",
                                  "--period",     "2.345",    "--mass",       "100.25",
                                  "--interval",   "16",       "--seed",       "0",
                                  "--pixel-size", "3",        "--background", "102030"};
    HostOptions options;
    std::string error;
    // ASSERT here, because the checks below make sense only if the whole line was accepted.
    ASSERT_TRUE(
        ParseHostCommandLine(static_cast<int>(argv.size()), argv.data(), nullptr, options, error))
        << error;
    EXPECT_EQ(options.action, HostAction::Draw);
    EXPECT_EQ(options.screen.kind, Kind::Window);
    // Points into `options`, which must outlive it. The SETTING_ constants are the indexes.
    const uint64_t* value = options.settings.value;
    const window_system::Adjustments adjustments = AdjustmentsOf(options.settings);
    EXPECT_EQ(value[SETTING_STARS], 77u);
    // Kept as whole thousandths of a second: 2.345 becomes 2345.
    EXPECT_EQ(value[SETTING_PERIOD], 2345u);
    // 100.25 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(MassOfThousandths(value[SETTING_MASS]), 100.25);
    EXPECT_EQ(value[SETTING_INTERVAL], 16u);
    EXPECT_EQ(adjustments.pixelSize, 3);
    // Zero is a valid seed, so the value alone can't show whether --seed was given. The flag does,
    // which is why the test passes 0 and expects true.
    EXPECT_TRUE(adjustments.calendarSecondsGiven);
    EXPECT_EQ(adjustments.calendarSeconds, 0u);
    EXPECT_TRUE(adjustments.desktopColourGiven);
    // The six digits are three hex pairs, red first: 10, 20 and 30 are 0x10, 0x20 and 0x30, not
    // decimal.
    EXPECT_EQ(adjustments.desktopColour, RGB(0x10, 0x20, 0x30));
    // Never parsed, so the defaults must come from HostOptions itself. The period of 10000 is ten
    // seconds.
    const HostOptions none;
    EXPECT_EQ(none.settings.value[SETTING_STARS], 4028u);
    EXPECT_EQ(none.settings.value[SETTING_PERIOD], 10000u);
    EXPECT_EQ(MassOfThousandths(none.settings.value[SETTING_MASS]), 32.0);
    EXPECT_EQ(none.settings.value[SETTING_INTERVAL], 50u);
    // With no option given there must be nothing to adjust.
    EXPECT_FALSE(window_system::Adjusts(AdjustmentsOf(none.settings)));
}

// The options xscreensaver's hacks take, as its files and frameworks pass
// them: -fps shows the frame rate, -delay is the interval in microseconds,
// -display names the X display, and the rest change nothing.
TEST(HostCommandLine, HackOptions) {
    // The defaults describe a command line that changes nothing, so a row spells out only what its
    // options alter, up to the last field it needs.
    struct HackCase {
        std::vector<std::string> args;
        bool ok;
        const char* said;  // the error, or part of it
        bool showFrameRate = false;
        // In milliseconds, though -delay is given in microseconds.
        uint64_t interval = TIMER_PERIOD_MS;
        const char* display = "";
    };
    // A delay is divided by 1000 and rounded to the nearest millisecond: 33333 gives 33, and 33500
    // gives 34. Its limits, 10000 and 1000000, match the 10 and 1000 of --interval. Both options
    // write the same setting, so giving the two together is refused in either order, with a
    // different message for each order. The row with -install, -visual and the others expects all
    // defaults, which shows that they are accepted and have no effect.
    const HackCase cases[] = {
        {{"-fps"}, true, "", true},
        {{"--fps", "--root"}, true, "", true},
        {{"-delay", "20000"}, true, "", false, 20},
        {{"-delay=10000"}, true, "", false, 10},
        {{"-delay", "1000000"}, true, "", false, 1000},
        {{"-delay", "33333"}, true, "", false, 33},
        {{"-delay", "33500"}, true, "", false, 34},
        {{"-delay", "0"}, false, "-delay takes microseconds from 10000 to 1000000, not '0'"},
        {{"-delay", "1000001"}, false, "not '1000001'"},
        {{"-delay", "2e4"}, false, "not '2e4'"},
        {{"-delay"}, false, "-delay needs microseconds"},
        {{"--interval", "30", "-delay", "20000"}, false, "both set the interval"},
        {{"-delay", "20000", "--interval", "30"}, false, "--interval is given twice"},
        {{"-delay", "20000", "-delay", "20000"}, false, "-delay is given twice"},
        {{"-d", "20000"}, false, "'-d' is short for more than one option: -delay and -display"},
        {{"-display", ":5"}, true, "", false, TIMER_PERIOD_MS, ":5"},
        {{"-display=host:0.1", "-root"}, true, "", false, TIMER_PERIOD_MS, "host:0.1"},
        {{"-display"}, false, "-display needs an X display"},
        {{"-display", ""}, false, "-display takes an X display such as :0, not ''"},
        {{"-display="}, false, "-display takes an X display such as :0, not ''"},
        {{"-install", "-visual", "default", "-mono", "-pair", "-geometry", "640x480+0+0"},
         true,
         ""},
        {{"-visual"}, false, "-visual needs a visual"},
        {{"-mono=1"}, false, "-mono takes no value"},
    };
    for (const HackCase& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        HostOptions options;
        std::string error;
        const bool ok = Parse(c.args, nullptr, options, error);
        // Unlike the first test, a mismatch here ends the whole test, and later rows don't run. In
        // return, `ok` and c.ok are known to agree from here on.
        ASSERT_EQ(ok, c.ok) << error;
        if (!ok) {
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
            // The options left by a refused command line are not examined.
            continue;
        }
        EXPECT_EQ(options.action, HostAction::Draw);
        EXPECT_EQ(options.showFrameRate, c.showFrameRate);
        // Checked for all accepted rows, so those without -delay also prove that the interval
        // keeps its default.
        EXPECT_EQ(options.settings.value[SETTING_INTERVAL], c.interval);
        EXPECT_EQ(options.xDisplay, c.display);
    }
    // Help lists each, made from the table.
    const std::string help = HostHelp();
    // Options that take a value are listed with its placeholder, so changing a letter such as US
    // or D in the help breaks this check too. The search is for a substring anywhere in the text
    // and says nothing about order or layout.
    for (const char* named : {"-fps", "-delay US", "-display D", "-install", "-visual V", "-mono",
                              "-pair", "-geometry G"})
        EXPECT_NE(help.find(named), std::string::npos) << named;
}
