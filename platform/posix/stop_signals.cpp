#include "platform/posix/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "platform/exit_codes.h"
#include "platform/posix/clock.h"

namespace {

volatile sig_atomic_t stopSignalled = 0;
bool caught = false;
int wakePipe[2] = {-1, -1};

void OnStopSignal(int /*signal*/) {
    // The first stop starts the deadline for the program's end.
    if (!stopSignalled) alarm(STOP_DEADLINE_SECONDS);
    stopSignalled = 1;
    if (wakePipe[1] >= 0) {
        const ssize_t ignored = write(wakePipe[1], "", 1);
        (void)ignored;
    }
}

// Ending took too long (a display server that does not answer): the stop
// was asked for, so the program ends as stopped.
void OnStopDeadline(int /*signal*/) {
    _exit(EXIT_ENDED);
}

// Without a pipe (no descriptor left) the signals are still caught: a wait
// then sees them when it next wakes, at the latest at its timer.
void OpenWakePipe() {
    if (pipe(wakePipe) == 0) {
        for (int fd : wakePipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    } else {
        wakePipe[0] = wakePipe[1] = -1;
    }
}

bool handlersInstalled = false;

void InstallHandlers() {
    if (handlersInstalled) return;
    handlersInstalled = true;
    InstallStopHandler(OnStopSignal, false);
    struct sigaction deadline {};
    deadline.sa_handler = OnStopDeadline;
    sigemptyset(&deadline.sa_mask);
    sigaction(SIGALRM, &deadline, nullptr);
}

}  // namespace

void InstallStopHandler(void (*handler)(int), bool brokenPipeToo) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    const auto install = [&](int s) {
        struct sigaction before {};
        if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) return;
        sigaction(s, &action, nullptr);
    };
    for (int s : STOP_SIGNALS) install(s);
    if (brokenPipeToo) install(SIGPIPE);
}

void CatchStopSignalsEarly() {
    InstallHandlers();
    // orvelix holds the signals back until the handlers are here; one that
    // came meanwhile is taken now.
    const sigset_t stops = StopSignalSet();
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

void CatchStopSignals() {
    if (caught) return;
    caught = true;
    // The pipe is made with the signals held back, so that the handler
    // sees it whole; a stop caught before it existed wakes the first wait.
    const sigset_t stops = StopSignalSet();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &stops, &before);
    OpenWakePipe();
    InstallHandlers();
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (stopSignalled && wakePipe[1] >= 0) {
        const ssize_t ignored = write(wakePipe[1], "", 1);
        (void)ignored;
    }
}

void CatchStopSignalsInChild() {
    if (!caught) return CatchStopSignals();
    // The handler writes to whichever pipe is open; it is swapped with the
    // signals held back.
    const sigset_t stops = StopSignalSet();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &stops, &before);
    for (int& fd : wakePipe)
        if (fd >= 0) close(fd);
    OpenWakePipe();
    sigprocmask(SIG_SETMASK, &before, nullptr);
    // A stop caught before the pipe was new still wakes the next wait.
    if (stopSignalled && wakePipe[1] >= 0) {
        const ssize_t ignored = write(wakePipe[1], "", 1);
        (void)ignored;
    }
}

void CancelStopDeadline() {
    alarm(0);
}

bool StopSignalled() {
    return stopSignalled != 0;
}

int StopSignalFd() {
    return wakePipe[0];
}

void DrainStopSignals() {
    char drained[16];
    while (wakePipe[0] >= 0 && read(wakePipe[0], drained, sizeof drained) > 0) {
    }
}

Woken WaitForStopOrInput(int connection, uint64_t deadlineMs, bool handOverFirst) {
    pollfd fds[2] = {{StopSignalFd(), POLLIN, 0}, {connection, POLLIN, 0}};
    const int ready =
        handOverFirst ? 0 : poll(fds, connection >= 0 ? 2 : 1, PollTimeoutUntil(deadlineMs));
    if (ready < 0 || fds[0].revents != 0) DrainStopSignals();
    return Woken{ready<0, ready> 0 && connection >= 0 ? fds[1].revents : short{0}};
}
