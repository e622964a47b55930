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
#include <cstring>

#include "platform/exit_codes.h"
#include "platform/posix/stop_signals.h"

namespace {

// Where the program proper lies, relative to this program's folder: as
// installed (bin/ beside libexec/), then as built (in the build's folder).
const char* const PROGRAM_PLACES[] = {ORVELIX_PROGRAM_INSTALLED, ORVELIX_PROGRAM_BUILT};

}  // namespace

int main(int /*argc*/, char** argv) {
    const sigset_t stops = StopSignalSet();
    sigprocmask(SIG_BLOCK, &stops, nullptr);

    // This program's own file, links followed (xscreensaver's link to it).
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fprintf(stderr, "orvelix: cannot find its own file: %s\n", std::strerror(errno));
        return EXIT_FAILED;
    }
    self[length] = '\0';
    *(std::strrchr(self, '/') + 1) = '\0';

    // Where none is, the one said is where it is installed.
    char program[PATH_MAX + 64] = "";
    for (const char* place : PROGRAM_PLACES) {
        std::snprintf(program, sizeof program, "%s%s/orvelix", self, place);
        execv(program, argv);
        if (errno != ENOENT) break;
    }
    const int error = errno;
    if (error == ENOENT)
        std::snprintf(program, sizeof program, "%s%s/orvelix", self, PROGRAM_PLACES[0]);
    std::fprintf(stderr, "orvelix: cannot start %s: %s\n", program, std::strerror(error));
    return EXIT_FAILED;
}
