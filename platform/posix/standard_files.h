// Standard input, output and error as a program may find them: closed by
// whoever started it (`2>&-`).
#pragma once

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, so that
// the next file or connection the program opens cannot take its number and
// receive text meant for the terminal. Call first in main.
void OpenClosedStandardFiles();
