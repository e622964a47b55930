// The desktop program: reads its command line, chooses a window system from
// the table below and runs the program on it, again on every new size.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "hosts/common/run_program.h"
#include "hosts/desktop/command_line.h"
#include "hosts/desktop/every_output.h"
#include "hosts/desktop/xscreensaver_entry.h"
#include "platform/exit_codes.h"
#include "hosts/common/standard_files.h"
#include "platform/posix/stop_signals.h"
#include "platform/sdl/sdl_window_system.h"
#include "platform/wayland/wayland_window_system.h"
#include "platform/x11/x11_window_system.h"

namespace {

using window_system::Backend;
using window_system::ScreenRequest;

bool IsSet(const char* value) {
    return value != nullptr && *value != '\0';
}

// Wherever an X server is to be used: DISPLAY is set, and SDL is not told to
// use another driver.
bool X11Wanted() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (IsSet(driver) && std::strcmp(driver, "x11") != 0) return false;
    return IsSet(std::getenv("DISPLAY"));
}

// Wherever a Wayland compositor is to be used: WAYLAND_DISPLAY is set, and
// SDL is not told to use another driver.
bool WaylandWanted() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (IsSet(driver) && std::strcmp(driver, "wayland") != 0) return false;
    return IsSet(std::getenv("WAYLAND_DISPLAY"));
}

bool Always() {
    return true;
}

// The window systems, in the order they are tried. One that is unsuitable
// for the display it found hands over to the next that can draw the
// request; ORVELIX_WINDOW_SYSTEM=NAME starts the search at NAME.
struct WindowSystemEntry {
    const char* name;
    // Whether this is the one to use here when none is asked for.
    bool (*wanted)();
    // Makes it, or says in one line why it cannot and answers nullptr;
    // sets `unsuitable` when another window system may do better.
    std::unique_ptr<Backend> (*make)(const ScreenRequest& request, bool& unsuitable);
    // Whether it can draw into a window it is handed.
    bool drawsInGuestWindows;
};

const WindowSystemEntry WINDOW_SYSTEMS[] = {
    {"wayland", WaylandWanted, MakeWaylandWindowSystem, false},
    {"x11", X11Wanted, MakeX11WindowSystem, true},
    {"sdl", Always, MakeSdlWindowSystem, false},
};
constexpr int WINDOW_SYSTEM_COUNT = sizeof WINDOW_SYSTEMS / sizeof WINDOW_SYSTEMS[0];

// The one line for running out of memory, said once whatever reports it.
void ReportOutOfMemoryOnce() {
    static bool said = false;
    if (!said) std::fputs("orvelix: not enough memory\n", stderr);
    said = true;
}

// Out of memory: said once, then the allocation fails as usual (an array
// the program asks for without exceptions comes back empty, any other
// allocation throws and ends the program in main).
void ReportOutOfMemory() {
    ReportOutOfMemoryOnce();
    throw std::bad_alloc();
}

// An allocation failed where the C++ runtime could make no exception for it
// (its own reserve could not be set aside when the program started), or one
// went uncaught: one line, and exit 1.
[[noreturn]] void EndOnTerminate() {
    bool memory = true;
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
        } catch (...) {
            memory = false;
        }
    }
    if (memory) {
        ReportOutOfMemoryOnce();
    } else {
        std::fputs("orvelix: an internal error ended it\n", stderr);
    }
    _exit(EXIT_FAILED);
}

ScreenRequest RequestOf(const HostOptions& host) {
    ScreenRequest request;
    request.width = host.width;
    request.height = host.height;
    request.guestWindow = host.windowId;
    if (host.mode == HostMode::Window) request.kind = ScreenRequest::Kind::Window;
    if (host.mode == HostMode::GuestWindow) request.kind = ScreenRequest::Kind::GuestWindow;
    if (host.mode == HostMode::BackgroundLayer) request.kind = ScreenRequest::Kind::BackgroundLayer;
    if (host.mode == HostMode::OverlayLayer) request.kind = ScreenRequest::Kind::OverlayLayer;
    return request;
}

// The entry to start from: the one asked for, else the first wanted here;
// -1 for a name that is not in the table.
int FirstChoice() {
    const char* asked = std::getenv("ORVELIX_WINDOW_SYSTEM");
    for (int i = 0; i < WINDOW_SYSTEM_COUNT; ++i) {
        if (IsSet(asked) ? std::strcmp(asked, WINDOW_SYSTEMS[i].name) == 0
                         : WINDOW_SYSTEMS[i].wanted())
            return i;
    }
    return IsSet(asked) ? -1 : WINDOW_SYSTEM_COUNT - 1;
}

// The program on `backend` with the settings, again on every new size.
int RunOn(std::unique_ptr<Backend> backend, const HostOptions& host) {
    // SIGTERM, SIGINT and SIGHUP end the program with 0 on every window
    // system (SDL then installs no handlers of its own).
    CatchStopSignals();
    const int exitCode = RunWithSettings(*backend, host.settings, StopSignalled);
    backend.reset();  // its display closed within the deadline too
    CancelStopDeadline();
    return exitCode;
}

// The layers are the Wayland window system's alone: one animation on each
// output, each of its output's size.
int RunOnLayers(const HostOptions& host, const ScreenRequest& request) {
    const char* asked = std::getenv("ORVELIX_WINDOW_SYSTEM");
    if (IsSet(asked) && std::strcmp(asked, "wayland") != 0) {
        std::fprintf(stderr, "orvelix: --layer draws through the Wayland window system, not %s\n",
                     asked);
        return EXIT_FAILED;
    }
    std::vector<unsigned> outputs;
    if (!ListWaylandOutputs(outputs)) return EXIT_FAILED;
    const bool overlay = request.kind == ScreenRequest::Kind::OverlayLayer;
    return RunOnEveryOutput(outputs, overlay, [&](unsigned output) {
        ScreenRequest onOutput = request;
        onOutput.output = output;
        bool unsuitable = false;
        std::unique_ptr<Backend> backend = MakeWaylandWindowSystem(onOutput, unsuitable);
        if (!backend) {
            if (unsuitable)
                std::fputs("orvelix: the connection to the Wayland compositor was lost\n", stderr);
            return EXIT_FAILED;
        }
        return RunOn(std::move(backend), host);
    });
}

int Run(const HostOptions& host) {
    const ScreenRequest request = RequestOf(host);
    const bool guest = request.kind == ScreenRequest::Kind::GuestWindow;
    int first = FirstChoice();
    if (first < 0) {
        std::string names;
        for (int i = 0; i < WINDOW_SYSTEM_COUNT; ++i)
            names += (i == 0                         ? ""
                      : i + 1 == WINDOW_SYSTEM_COUNT ? " or "
                                                     : ", ") +
                     std::string(WINDOW_SYSTEMS[i].name);
        std::fprintf(stderr, "orvelix: ORVELIX_WINDOW_SYSTEM must be %s\n", names.c_str());
        return EXIT_BAD_ARGUMENTS;
    }
    if (request.kind == ScreenRequest::Kind::BackgroundLayer ||
        request.kind == ScreenRequest::Kind::OverlayLayer)
        return RunOnLayers(host, request);
    // A guest window goes to the first window system that can draw in one.
    for (int i = 0; guest && !WINDOW_SYSTEMS[first].drawsInGuestWindows && i < WINDOW_SYSTEM_COUNT;
         ++i)
        if (WINDOW_SYSTEMS[i].drawsInGuestWindows) first = i;
    for (int i = first; i < WINDOW_SYSTEM_COUNT; ++i) {
        const WindowSystemEntry& entry = WINDOW_SYSTEMS[i];
        // After one that was unsuitable, only those wanted here are tried.
        if (i > first && !entry.wanted()) continue;
        if (guest && !entry.drawsInGuestWindows) {
            std::fputs(
                "orvelix: --root and --window-id draw through the X11 window system, "
                "which cannot show its pixels on this X server\n",
                stderr);
            return EXIT_FAILED;
        }
        bool unsuitable = false;
        std::unique_ptr<Backend> backend = entry.make(request, unsuitable);
        if (!backend) {
            if (unsuitable) continue;
            return EXIT_FAILED;  // said by the window system
        }
        return RunOn(std::move(backend), host);
    }
    return EXIT_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
    OpenClosedStandardFiles();
    PrepareSdlWindowSystem();
    std::set_new_handler(ReportOutOfMemory);
    std::set_terminate(EndOnTerminate);
    HostOptions host;
    std::string error;
    if (!ParseHostCommandLine(argc, argv, std::getenv("XSCREENSAVER_WINDOW"), host, error)) {
        std::fprintf(stderr, "orvelix: %s; %s\n", error.c_str(), HostUsage().c_str());
        return EXIT_BAD_ARGUMENTS;
    }
    if (host.mode == HostMode::InstallXscreensaver) return InstallXscreensaverEntry();
    if (host.mode == HostMode::Help || host.mode == HostMode::Version) {
        const std::string text =
            host.mode == HostMode::Help ? HostHelp() : "orvelix " ORVELIX_VERSION "\n";
        std::string reason;
        if (WriteStandardOutput(text, reason)) return EXIT_ENDED;
        std::fprintf(stderr, "orvelix: cannot write to standard output: %s\n", reason.c_str());
        return EXIT_FAILED;
    }
    try {
        return Run(host);
    } catch (const std::bad_alloc&) {
        return EXIT_FAILED;  // said by ReportOutOfMemory
    }
}
