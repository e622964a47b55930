// The desktop program: reads its command line and runs the program on our
// X11 window system wherever an X server is to be used, else on SDL's
// (Wayland, and any other display SDL drives). ORVELIX_WINDOW_SYSTEM=sdl or
// =x11 chooses one.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/sdl/command_line.h"
#include "platform/sdl/sdl_window_system.h"
#include "platform/x11/x11_window_system.h"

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

bool IsSet(const char* value) {
    return value != nullptr && *value != '\0';
}

enum class WindowSystem { X11, Sdl, Unknown };

// What the environment asks for: an X server, unless SDL is told to use
// another driver or none is at DISPLAY.
WindowSystem ChosenWindowSystem() {
    const char* choice = std::getenv("ORVELIX_WINDOW_SYSTEM");
    if (IsSet(choice)) {
        if (std::strcmp(choice, "x11") == 0) return WindowSystem::X11;
        if (std::strcmp(choice, "sdl") == 0) return WindowSystem::Sdl;
        return WindowSystem::Unknown;
    }
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (IsSet(driver) && std::strcmp(driver, "x11") != 0) return WindowSystem::Sdl;
    return IsSet(std::getenv("DISPLAY")) ? WindowSystem::X11 : WindowSystem::Sdl;
}

int Run(const HostOptions& host) {
    switch (ChosenWindowSystem()) {
        case WindowSystem::Unknown:
            std::fputs("orvelix: ORVELIX_WINDOW_SYSTEM must be x11 or sdl\n", stderr);
            return EXIT_BAD_ARGUMENTS;
        case WindowSystem::X11: {
            bool unsuitable = false;
            const int exitCode = RunOnX11(host, unsuitable);
            // A screen that takes other pixels than ours is SDL's to convert for.
            if (!unsuitable) return exitCode;
            break;
        }
        case WindowSystem::Sdl:
            break;
    }
    return RunOnSdl(host);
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
        return Run(host);
    } catch (const std::bad_alloc&) {
        return EXIT_FAILED;  // said by ReportOutOfMemory
    }
}
