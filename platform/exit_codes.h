// The exit codes of every Orvelix program, whatever its host: the program
// returns them from WinMain, the hosts and window systems exit with them.
#pragma once

// Ended as asked: closed, stopped, or done.
constexpr int EXIT_ENDED = 0;
// Could not start or could not finish: no display, no such window, not
// enough memory, an output that could not be written.
constexpr int EXIT_FAILED = 1;
// The command line was not understood; nothing ran.
constexpr int EXIT_BAD_ARGUMENTS = 2;
// A layer's process lost its compositor: it says nothing, and the process
// over all the outputs says it once, and ends with EXIT_FAILED.
constexpr int EXIT_COMPOSITOR_LOST = 3;
