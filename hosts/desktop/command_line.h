// The desktop program's command line. With no argument it is the plain
// full-screen program; --window[=WxH] runs it in an ordinary window of that
// size. For a screensaver framework it draws into a window that it is
// handed and does not own: --root (the window named by XSCREENSAVER_WINDOW,
// else the root window) or --window-id ID. --install-xscreensaver adds it to
// the user's xscreensaver list; --help and --version only print. On a
// Wayland compositor with the layer shell, --layer background draws behind
// every window on every output, and --layer overlay over everything until a
// key or the pointer moves. Every mode that draws takes the settings
// (--stars N and the rest).
#pragma once

#include <string>

#include "hosts/common/settings.h"

enum class HostMode {
    FullScreen,
    Window,
    GuestWindow,
    BackgroundLayer,
    OverlayLayer,
    InstallXscreensaver,
    Help,
    Version
};

struct HostOptions {
    HostMode mode = HostMode::FullScreen;
    // For GuestWindow: the X window to draw into; 0 for the root window.
    unsigned long windowId = 0;
    // For Window: the window's size, which is the screen the program sees.
    int width = 1024;
    int height = 768;
    // What every mode that draws takes: stars, speed, pixel size and so on.
    Settings settings;
};

// The largest side --window takes.
constexpr int MAX_WINDOW_SIDE = 16384;

// Reads argv and, for --root, `screensaverWindow` (the value of
// XSCREENSAVER_WINDOW, or nullptr). On failure `error` names the problem in
// one line.
bool ParseHostCommandLine(int argc, const char* const* argv, const char* screensaverWindow,
                          HostOptions& options, std::string& error);

// One line, for errors; and the whole text of --help.
std::string HostUsage();
std::string HostHelp();
