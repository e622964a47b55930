// The layers' host: one process for each of the compositor's outputs, since
// the program draws one screen per process, and the exit code of them all.
#pragma once

#include <functional>
#include <vector>

// Runs `runOne(output)` in a child process for each output and waits for
// them. A stop signal is handed on to every child. A child that fails ends
// the others, and so does any child's end when `oneEndsAll` (the overlay,
// which any input ends). Answers the first failure's exit code, else 0.
int RunOnEveryOutput(const std::vector<unsigned>& outputs, bool oneEndsAll,
                     const std::function<int(unsigned output)>& runOne);
