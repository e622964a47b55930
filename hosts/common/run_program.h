// How every host runs the program on the window system it made.
#pragma once

#include "display/settings.h"
#include "platform/core/window_system.h"

// Runs the program once on `backend`: installs it, calls WinMain with
// `showCommand`, uninstalls it and answers WinMain's exit code.
int RunProgram(window_system::Backend& backend, int showCommand = SW_SHOWDEFAULT);

// Runs the program on `backend`, and again whenever the screen took a new
// size while it ran, unless `stopped` (when given) says that the host was
// told to stop. Answers the exit code of the last run.
int RunProgramOnEveryScreen(window_system::Backend& backend, bool (*stopped)() = nullptr);

// The one run of every host: gives the program `settings`, shows it on
// `screen` through the adjusted screen where the settings change the
// screen's answers (pixel size, seed, background), and runs it on every
// screen size as above. Without a pixel size given, each run's is the
// screen's scale (1 but on a scaled output).
int RunWithSettings(window_system::Backend& screen, const Settings& settings,
                    bool (*stopped)() = nullptr);
