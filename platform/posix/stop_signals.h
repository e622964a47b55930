// SIGTERM, SIGINT and SIGHUP as a request to stop, for the desktop hosts and
// the window systems that wait in poll(): a handler sets a flag and writes to
// a pipe, so that a wait in poll() on the pipe ends at once.
#pragma once

// Installs the handlers once. Signals that were ignored when the program
// started stay ignored.
void CatchStopSignals();
// Whether one of the signals has arrived.
bool StopSignalled();
// The pipe's end to poll for reading (-1 before CatchStopSignals), and
// emptying it after a wake.
int StopSignalFd();
void DrainStopSignals();
