#include "platform/posix/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <initializer_list>

namespace {

volatile sig_atomic_t stopSignalled = 0;
int wakePipe[2] = {-1, -1};

void OnStopSignal(int /*signal*/) {
    stopSignalled = 1;
    const ssize_t ignored = write(wakePipe[1], "", 1);
    (void)ignored;
}

}  // namespace

void CatchStopSignals() {
    if (wakePipe[0] >= 0 || pipe(wakePipe) != 0) return;
    for (int fd : wakePipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction before {};
        if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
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
