// orvelix as it is started: the program proper maps some fifty libraries
// (X11's, Wayland's, SDL's and theirs) before its first instruction, and a
// stop signal in those milliseconds would end it by the signal's default,
// not with 0. This program needs the C library alone: it holds the stop
// signals back at once and becomes the program proper (the same process,
// the same arguments), whose handlers then take any signal held back.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/exit_codes.h"
#include "platform/posix/stop_signals.h"

namespace {

// Where the program proper lies, relative to this program's folder: as
// installed (bin/ beside libexec/), then as built (in the build's folder);
// then where the package installs it, for a copy of this program in
// another folder.
const char* const PROGRAM_PLACES[] = {ORVELIX_PROGRAM_INSTALLED, ORVELIX_PROGRAM_BUILT};
constexpr const char* PROGRAM_INSTALLED_PATH = ORVELIX_PROGRAM_INSTALLED_PATH;

// This program's folder, links followed (xscreensaver's link to it), with
// its last '/': from the kernel's /proc/self/exe, else, where there is no
// /proc (a chroot, a sandbox, an early boot), from argv[0] as the shell
// found it, along PATH when it names no folder. False when neither says.
bool OwnFolder(const char* argv0, char (&folder)[PATH_MAX]) {
    const ssize_t length = readlink("/proc/self/exe", folder, sizeof folder - 1);
    if (length > 0) {
        folder[length] = '\0';
    } else if (argv0 == nullptr || *argv0 == '\0') {
        return false;
    } else if (std::strchr(argv0, '/') != nullptr) {
        if (realpath(argv0, folder) == nullptr) return false;
    } else {
        const char* path = std::getenv("PATH");
        bool found = false;
        for (const char* at = path != nullptr ? path : ""; !found && *at != '\0';) {
            const char* end = std::strchr(at, ':');
            const size_t length = end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at);
            char candidate[PATH_MAX];
            if (length > 0 &&
                std::snprintf(candidate, sizeof candidate, "%.*s/%s", static_cast<int>(length), at,
                              argv0) < static_cast<int>(sizeof candidate))
                found = access(candidate, X_OK) == 0 && realpath(candidate, folder) != nullptr;
            at = end != nullptr ? end + 1 : at + length;
        }
        if (!found) return false;
    }
    *(std::strrchr(folder, '/') + 1) = '\0';
    return true;
}

}  // namespace

int main(int /*argc*/, char** argv) {
    const sigset_t stops = StopSignalSet();
    sigprocmask(SIG_BLOCK, &stops, nullptr);

    char self[PATH_MAX];
    char program[PATH_MAX + 64] = "";
    int error = ENOENT;
    if (OwnFolder(argv[0], self)) {
        for (const char* place : PROGRAM_PLACES) {
            std::snprintf(program, sizeof program, "%s%s/orvelix", self, place);
            execv(program, argv);
            if (errno != ENOENT) {
                error = errno;
                break;
            }
        }
    }
    if (error == ENOENT) {
        execv(PROGRAM_INSTALLED_PATH, argv);
        error = errno;
        std::snprintf(program, sizeof program, "%s", PROGRAM_INSTALLED_PATH);
    }
    std::fprintf(stderr, "orvelix: cannot start %s: %s\n", program, std::strerror(error));
    return EXIT_FAILED;
}
