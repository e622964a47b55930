#include "hosts/desktop/every_output.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/exit_codes.h"
#include "platform/posix/clock.h"
#include "platform/posix/printable.h"
#include "platform/posix/stop_signals.h"

namespace {

struct Child {
    pid_t pid;
    // Readable once the child has ended; -1 where the kernel has no pidfd,
    // and the wait then looks for ended children once a second.
    int ended;
    unsigned output;
};

constexpr int CHECK_WITHOUT_PIDFD_MS = 1000;

// A process that a signal ends (a crash, the OOM killer) is started again
// for its output, unless it has ended so this often within the window.
constexpr size_t MOST_SIGNALLED_ENDS = 3;
constexpr uint64_t SIGNALLED_ENDS_WINDOW_MS = 10000;

// "SIGKILL", as a line names a signal.
std::string SignalName(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation != nullptr ? std::string("SIG") + abbreviation
                                   : "signal " + std::to_string(signal);
}

// The output as a line names it.
std::string OutputName(const window_system::OutputWatch& watch, unsigned output) {
    const std::string name = watch.NameOf(output);
    return name.empty() ? "output " + std::to_string(output) : Printable(name);
}

void EndEvery(const std::vector<Child>& running, bool& ended) {
    if (ended) return;
    ended = true;
    for (const Child& child : running) kill(child.pid, SIGTERM);
}

// A process for `output`, or -1 (said) when none can be had.
pid_t StartFor(unsigned output, int watchFd, const std::vector<Child>& running,
               const std::function<int(unsigned output)>& runOne) {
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
        // The parent's connection is the parent's: the child makes its own;
        // its siblings' pidfds are the parent's too.
        close(watchFd);
        for (const Child& sibling : running)
            if (sibling.ended >= 0) close(sibling.ended);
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
    bool lossSaid = false;
    bool givenUp = false;
    // When each output's processes ended by a signal, lately.
    std::map<unsigned, std::vector<uint64_t>> signalledEnds;
    // Says once that the compositor is gone, whoever saw it.
    const auto sayLost = [&] {
        if (!lossSaid)
            std::fputs("orvelix: the connection to the Wayland compositor was lost\n", stderr);
        lossSaid = true;
        exitCode = EXIT_FAILED;
    };
    const auto start = [&](unsigned output) {
        const pid_t pid = StartFor(output, watch.Fd(), running, runOne);
        if (pid < 0) return false;
        running.push_back(Child{pid, static_cast<int>(syscall(SYS_pidfd_open, pid, 0)), output});
        return true;
    };
    for (;;) {
        if (StopSignalled()) EndEvery(running, ended);
        for (const unsigned output : ended ? std::vector<unsigned>{} : watch.TakeNew()) {
            if (!start(output)) {
                if (exitCode == EXIT_ENDED) exitCode = EXIT_FAILED;
                EndEvery(running, ended);
                break;
            }
        }
        // The children that have ended.
        std::vector<unsigned> again;
        for (auto at = running.begin(); at != running.end();) {
            int status = 0;
            if (waitpid(at->pid, &status, WNOHANG) != at->pid) {
                ++at;
                continue;
            }
            if (at->ended >= 0) close(at->ended);
            const unsigned output = at->output;
            at = running.erase(at);
            if (WIFSIGNALED(status) && !ended) {
                // Not ended by us: its output's animation starts again,
                // unless it keeps ending so.
                std::vector<uint64_t>& ends = signalledEnds[output];
                const uint64_t now = MonotonicMs();
                ends.erase(
                    std::remove_if(ends.begin(), ends.end(),
                                   [&](uint64_t t) { return now - t > SIGNALLED_ENDS_WINDOW_MS; }),
                    ends.end());
                ends.push_back(now);
                const std::string name = OutputName(watch, output),
                                  signal = SignalName(WTERMSIG(status));
                if (ends.size() > MOST_SIGNALLED_ENDS) {
                    std::fprintf(stderr,
                                 "orvelix: the animation on %s ended by %s %zu times in %llu s; "
                                 "it is given up there\n",
                                 name.c_str(), signal.c_str(), ends.size(),
                                 static_cast<unsigned long long>(SIGNALLED_ENDS_WINDOW_MS / 1000));
                    exitCode = EXIT_FAILED;
                    givenUp = true;
                } else {
                    std::fprintf(stderr,
                                 "orvelix: the animation on %s ended by %s; it starts again\n",
                                 name.c_str(), signal.c_str());
                    again.push_back(output);
                }
                continue;
            }
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : EXIT_FAILED;
            if (code == EXIT_COMPOSITOR_LOST) {
                lost = true;
                sayLost();
            } else if (code != EXIT_ENDED && exitCode == EXIT_ENDED) {
                exitCode = code;
            }
            if (oneEndsAll || code != EXIT_ENDED) EndEvery(running, ended);
        }
        for (const unsigned output : again) {
            if (!start(output)) {
                if (exitCode == EXIT_ENDED) exitCode = EXIT_FAILED;
                EndEvery(running, ended);
            }
        }
        if (running.empty() && (ended || lost || givenUp)) break;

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
            lost = true;
            sayLost();
        }
    }
    CancelStopDeadline();
    return exitCode;
}
