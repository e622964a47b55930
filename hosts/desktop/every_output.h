// The layers' host: one process for each of the compositor's outputs, since
// the program draws one screen per process, and the exit code of them all.
#pragma once

#include <functional>

#include "platform/core/output_watch.h"

// Runs `runOne(output)` in a child process for each output `watch` hands
// over, those there now and those that appear later, and waits for them;
// a child whose output goes away ends by itself. A stop signal is handed on
// to every child. A child that fails ends the others, and so does any
// child's end when `oneEndsAll` (the overlay, which any input ends). Ends
// when a stop signal or such an end has ended every child, or when the
// display is lost and every child has ended. Answers the first failure's
// exit code, else 0.
int RunOnEveryOutput(window_system::OutputWatch& watch, bool oneEndsAll,
                     const std::function<int(unsigned output)>& runOne);
