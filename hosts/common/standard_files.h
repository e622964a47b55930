// Standard input, output and error as a program may find them: closed by
// whoever started it (`2>&-`).
#pragma once

#include <string>

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, so that
// the next file or connection the program opens cannot take its number and
// receive text meant for the terminal. Call first in main.
void OpenClosedStandardFiles();

// Writes `text` to standard output and flushes it. False when that failed
// (a full disk, a closed pipe), with the reason in `reason`.
bool WriteStandardOutput(const std::string& text, std::string& reason);
