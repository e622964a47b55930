#include "hosts/desktop/every_output.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/exit_codes.h"
#include "platform/posix/stop_signals.h"

namespace {

void EndEvery(const std::vector<pid_t>& running, bool& ended) {
    if (ended) return;
    ended = true;
    for (const pid_t child : running) kill(child, SIGTERM);
}

}  // namespace

int RunOnEveryOutput(const std::vector<unsigned>& outputs, bool oneEndsAll,
                     const std::function<int(unsigned output)>& runOne) {
    CatchStopSignals();
    // Nothing buffered is written twice.
    std::fflush(nullptr);
    std::vector<pid_t> running;
    int exitCode = EXIT_ENDED;
    bool ended = false;
    const pid_t parent = getpid();
    for (const unsigned output : outputs) {
        const pid_t child = fork();
        if (child == 0) {
            // A child ends with its parent, however the parent ends: one
            // killed outright would leave its outputs drawn until the
            // compositor goes. A parent gone before the request was made
            // is seen at once.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(EXIT_ENDED);
            CatchStopSignalsInChild();
            std::exit(runOne(output));
        }
        if (child < 0) {
            std::perror("orvelix: cannot start a process for an output");
            exitCode = EXIT_FAILED;
            EndEvery(running, ended);
            break;
        }
        running.push_back(child);
    }
    while (!running.empty()) {
        int status = 0;
        const pid_t child = waitpid(-1, &status, 0);
        if (child < 0) {
            if (errno != EINTR) break;
            if (StopSignalled()) EndEvery(running, ended);
            continue;
        }
        const auto at = std::find(running.begin(), running.end(), child);
        if (at == running.end()) continue;
        running.erase(at);
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : EXIT_FAILED;
        if (code != EXIT_ENDED && exitCode == EXIT_ENDED) exitCode = code;
        if (oneEndsAll || code != EXIT_ENDED) EndEvery(running, ended);
    }
    CancelStopDeadline();
    return exitCode;
}
