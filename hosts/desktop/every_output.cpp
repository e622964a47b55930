#include "hosts/desktop/every_output.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/exit_codes.h"
#include "platform/posix/stop_signals.h"

namespace {

struct Child {
    pid_t pid;
    // Readable once the child has ended; -1 where the kernel has no pidfd,
    // and the wait then looks for ended children once a second.
    int ended;
};

constexpr int CHECK_WITHOUT_PIDFD_MS = 1000;

void EndEvery(const std::vector<Child>& running, bool& ended) {
    if (ended) return;
    ended = true;
    for (const Child& child : running) kill(child.pid, SIGTERM);
}

// A process for `output`, or -1 (said) when none can be had.
pid_t StartFor(unsigned output, int watchFd, const std::function<int(unsigned output)>& runOne) {
    // Nothing buffered is written twice.
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // A child ends with its parent, however the parent ends: one killed
        // outright would leave its outputs drawn until the compositor goes.
        // A parent gone before the request was made is seen at once.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(EXIT_ENDED);
        // The parent's connection is the parent's: the child makes its own.
        close(watchFd);
        CatchStopSignalsInChild();
        std::exit(runOne(output));
    }
    if (child < 0) std::perror("orvelix: cannot start a process for an output");
    return child;
}

}  // namespace

int RunOnEveryOutput(window_system::OutputWatch& watch, bool oneEndsAll,
                     const std::function<int(unsigned output)>& runOne) {
    CatchStopSignals();
    std::vector<Child> running;
    int exitCode = EXIT_ENDED;
    bool ended = false;
    bool lost = false;
    for (;;) {
        if (StopSignalled()) EndEvery(running, ended);
        for (const unsigned output : ended ? std::vector<unsigned>{} : watch.TakeNew()) {
            const pid_t pid = StartFor(output, watch.Fd(), runOne);
            if (pid < 0) {
                if (exitCode == EXIT_ENDED) exitCode = EXIT_FAILED;
                EndEvery(running, ended);
                break;
            }
            running.push_back(Child{pid, static_cast<int>(syscall(SYS_pidfd_open, pid, 0))});
        }
        // The children that have ended.
        for (auto at = running.begin(); at != running.end();) {
            int status = 0;
            if (waitpid(at->pid, &status, WNOHANG) != at->pid) {
                ++at;
                continue;
            }
            if (at->ended >= 0) close(at->ended);
            at = running.erase(at);
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : EXIT_FAILED;
            if (code != EXIT_ENDED && exitCode == EXIT_ENDED) exitCode = code;
            if (oneEndsAll || code != EXIT_ENDED) EndEvery(running, ended);
        }
        if (running.empty() && (ended || lost)) break;

        std::vector<pollfd> waits{{StopSignalFd(), POLLIN, 0}};
        if (!lost && !ended) waits.push_back({watch.Fd(), POLLIN, 0});
        bool everyPidfd = true;
        for (const Child& child : running) {
            if (child.ended >= 0) waits.push_back({child.ended, POLLIN, 0});
            everyPidfd = everyPidfd && child.ended >= 0;
        }
        if (poll(waits.data(), waits.size(), everyPidfd ? -1 : CHECK_WITHOUT_PIDFD_MS) < 0) {
            if (errno == EINTR) continue;
            std::perror("orvelix: cannot wait for the outputs");
            if (exitCode == EXIT_ENDED) exitCode = EXIT_FAILED;
            EndEvery(running, ended);
            continue;
        }
        if (waits[0].revents != 0) DrainStopSignals();
        if (waits.size() > 1 && waits[1].fd == watch.Fd() && waits[1].revents != 0 &&
            !watch.Dispatch()) {
            // Each child says so of its own connection; with none, this says it.
            lost = true;
            if (running.empty()) {
                std::fputs("orvelix: the connection to the Wayland compositor was lost\n", stderr);
                exitCode = EXIT_FAILED;
            }
        }
    }
    CancelStopDeadline();
    return exitCode;
}
