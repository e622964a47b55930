// The desktop program's command line. With no argument it is the plain
// full-screen program. For a screensaver framework it draws into a window
// that it is handed and does not own: --root (the window named by
// XSCREENSAVER_WINDOW, else the root window) or --window-id ID.
#pragma once

#include <string>

enum class HostMode { FullScreen, GuestWindow };

struct HostOptions {
    HostMode mode = HostMode::FullScreen;
    // For GuestWindow: the X window to draw into; 0 for the root window.
    unsigned long windowId = 0;
};

// Reads argv and, for --root, `screensaverWindow` (the value of
// XSCREENSAVER_WINDOW, or nullptr). On failure `error` names the problem in
// one line.
bool ParseHostCommandLine(int argc, const char* const* argv, const char* screensaverWindow,
                          HostOptions& options, std::string& error);

extern const char* const HOST_USAGE;
