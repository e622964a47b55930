// The X11 window system, straight on Xlib with shared-memory images: what
// the desktop program uses wherever an X server answers.
#pragma once

#include "platform/sdl/command_line.h"

// Runs the program on the X server at DISPLAY as `host` says, again
// whenever a guest window changes size, and answers the exit code of its
// last run. Sets `unsuitable` and runs nothing when the server's screen has
// no 24-bit true-colour visual to draw on; another window system may then.
int RunOnX11(const HostOptions& host, bool& unsuitable);
