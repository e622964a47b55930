// SIGTERM, SIGINT and SIGHUP as a request to stop, for the desktop hosts and
// the window systems that wait in poll(): a handler sets a flag and writes to
// a pipe, so that a wait in poll() on the pipe ends at once.
#pragma once

#include <signal.h>

#include <cstdint>

// The signals taken as a request to stop, and their set.
constexpr int STOP_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
inline sigset_t StopSignalSet() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : STOP_SIGNALS) sigaddset(&stops, s);
    return stops;
}

// Installs `handler` for each stop signal, and for SIGPIPE when
// `brokenPipeToo` (a program whose output is a pipe): the one way every
// program here takes them. Signals that were ignored when the program
// started stay ignored (as under nohup).
void InstallStopHandler(void (*handler)(int), bool brokenPipeToo);

// Installs the handlers once. Signals that were ignored when the program
// started stay ignored. Once one arrives, the program has this long to end;
// then it exits with EXIT_ENDED wherever it is (waiting on a display server
// that was stopped, say).
constexpr unsigned STOP_DEADLINE_SECONDS = 1;
void CatchStopSignals();
// Catches the signals from the start of main, before any descriptor is
// taken: one that comes while the program starts (its display not yet
// open) is held for the first wait, and the deadline runs from it.
// CatchStopSignals later adds the pipe. The signals are then let through,
// should they have been held back when the program started.
void CatchStopSignalsEarly();
// In a child forked after CatchStopSignals: a wake pipe of its own, so that
// a signal to one process wakes that process only. A signal already caught
// stays caught.
void CatchStopSignalsInChild();
// The program has ended its run: the deadline no longer applies.
void CancelStopDeadline();
// Whether one of the signals has arrived.
bool StopSignalled();
// The pipe's end to poll for reading (-1 before CatchStopSignals), and
// emptying it after a wake.
int StopSignalFd();
void DrainStopSignals();

// The one wait of the window systems that poll: until `deadlineMs` on
// MonotonicMs() (NO_DEADLINE: none), a stop signal, or input on
// `connection` (-1: left unwatched). `handOverFirst`, for a stop caught and
// not yet handed to the program, does not wait at all. The stop pipe is
// emptied when it rang. Answers whether the poll failed (and so could not
// say what is ready) and what it saw on the connection.
struct Woken {
    bool failed = false;
    short connection = 0;
};
Woken WaitForStopOrInput(int connection, uint64_t deadlineMs, bool handOverFirst);
