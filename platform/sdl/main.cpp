// The desktop program: reads its command line and runs the program on the
// SDL window system.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/sdl/command_line.h"
#include "platform/sdl/sdl_window_system.h"

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_BAD_ARGUMENTS = 2;

// Out of memory: said once, then the allocation fails as usual (an array
// the program asks for without exceptions comes back empty, any other
// allocation throws and ends the program in main).
void ReportOutOfMemory() {
    static bool said = false;
    if (!said) std::fputs("orvelix: not enough memory\n", stderr);
    said = true;
    throw std::bad_alloc();
}

}  // namespace

int main(int argc, char** argv) {
    SDL_SetMainReady();
    // SDL keeps its error message in a buffer it allocates on first use, and
    // under an exhausted heap its report of that failure recurses without
    // end; taken first, the buffer is there before memory can run out.
    SDL_ClearError();
    HostOptions host;
    std::string error;
    if (!ParseHostCommandLine(argc, argv, std::getenv("XSCREENSAVER_WINDOW"), host, error)) {
        std::fprintf(stderr, "orvelix: %s; %s\n", error.c_str(), HOST_USAGE);
        return EXIT_BAD_ARGUMENTS;
    }
    if (host.mode == HostMode::Help) {
        std::fputs(HOST_HELP, stdout);
        return 0;
    }
    if (host.mode == HostMode::Version) {
        std::puts("orvelix " ORVELIX_VERSION);
        return 0;
    }
    std::set_new_handler(ReportOutOfMemory);
    try {
        return RunOnSdl(host);
    } catch (const std::bad_alloc&) {
        return EXIT_FAILED;  // said by ReportOutOfMemory
    }
}
