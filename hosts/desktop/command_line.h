// The desktop program's command line. With no argument it is the plain
// full-screen program; --window[=WxH] runs it in an ordinary window of that
// size. For a screensaver framework it draws into a window that it is
// handed and does not own: --root (the window named by XSCREENSAVER_WINDOW,
// else the root window) or --window-id ID. --install-xscreensaver adds it to
// the user's xscreensaver list; --help and --version only print. On a
// Wayland compositor with the layer shell, --layer background draws behind
// every window on every output, and --layer overlay over everything until a
// key or the pointer moves. Every mode that draws takes the settings
// (--stars N and the rest), and the options xscreensaver's hacks take
// (-fps, -delay US, -display D, and a few that change nothing here).
#pragma once

#include <string>
#include <vector>

#include "hosts/common/settings.h"
#include "platform/core/screen_request.h"

// What the command line asks for: to draw, or one of the steps that do
// all there is to do.
enum class HostAction { Draw, InstallXscreensaver, Help, Version };

struct HostOptions {
    HostAction action = HostAction::Draw;
    // For Draw: what to draw on, as the window systems take it (the whole
    // screen, a window of a size, a guest window, a layer).
    window_system::ScreenRequest screen;
    // What every mode that draws takes: stars, speed, pixel size and so on.
    Settings settings;
    // -fps: the frame rate shown in a corner, over the program's pixels.
    bool showFrameRate = false;
    // -display: the X display to draw on, in place of DISPLAY's.
    std::string xDisplay;
    // --output, for --layer: the outputs to draw on, by name; empty for all.
    std::vector<std::string> outputs;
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
