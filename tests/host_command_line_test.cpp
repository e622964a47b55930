// The desktop program's command line, without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/desktop/command_line.h"

namespace {

struct Case {
    std::vector<std::string> args;
    const char* screensaverWindow;  // XSCREENSAVER_WINDOW, or nullptr
    bool ok;
    HostMode mode;
    unsigned long windowId;
    const char* said;  // part of the error for a bad case
    int width = 1024, height = 768;
};

TEST(HostCommandLine, ModesAndBadArguments) {
    const HostMode full = HostMode::FullScreen, guest = HostMode::GuestWindow;
    const HostMode window = HostMode::Window;
    const Case cases[] = {
        {{"--window"}, nullptr, true, window, 0, ""},
        {{"--window=640x400"}, nullptr, true, window, 0, "", 640, 400},
        {{"--window=1x16384"}, nullptr, true, window, 0, "", 1, 16384},
        {{"--help"}, nullptr, true, HostMode::Help, 0, ""},
        {{"--root", "-h"}, nullptr, true, HostMode::Help, 0, ""},
        {{"--version"}, nullptr, true, HostMode::Version, 0, ""},
        {{"-install-xscreensaver"}, nullptr, true, HostMode::InstallXscreensaver, 0, ""},
        {{"--install-xscreensaver", "--root"}, nullptr, true, HostMode::InstallXscreensaver, 0, ""},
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
        std::string joined;
        for (const std::string& a : c.args) joined += " [" + a + "]";
        SCOPED_TRACE(joined + (c.screensaverWindow ? std::string(" with ") + c.screensaverWindow
                                                   : std::string()));
        std::vector<const char*> argv{"orvelix"};
        for (const std::string& a : c.args) argv.push_back(a.c_str());
        HostOptions options;
        std::string error;
        const bool ok = ParseHostCommandLine(static_cast<int>(argv.size()), argv.data(),
                                             c.screensaverWindow, options, error);
        EXPECT_EQ(ok, c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(options.mode, c.mode);
            EXPECT_EQ(options.windowId, c.windowId);
            if (c.mode == HostMode::Window) {
                EXPECT_EQ(options.width, c.width);
                EXPECT_EQ(options.height, c.height);
            }
        } else {
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        }
    }
}

}  // namespace
