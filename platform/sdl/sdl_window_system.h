// The SDL window system, as the desktop program's main() uses it.
#pragma once

#include "platform/sdl/command_line.h"

// Runs the program on SDL as `host` says, again whenever a guest window
// changes size; answers the exit code of its last run.
int RunOnSdl(const HostOptions& host);
