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

#include "hosts/common/frame_rate_label.h"
#include "hosts/common/run_program.h"
#include "hosts/common/standard_files.h"
#include "hosts/desktop/command_line.h"
#include "hosts/desktop/every_output.h"
#include "hosts/desktop/xscreensaver_entry.h"
#include "platform/exit_codes.h"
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

using Kind = ScreenRequest::Kind;
using window_system::KindBit;
using window_system::LAYERS;
using window_system::WindowSystemEntry;

// Whether a kind of screen is one on each output, drawn by a process each.
bool OnEveryOutput(Kind kind) {
    return (LAYERS & KindBit(kind)) != 0;
}

// The window systems, in the order they are tried, each its folder's row.
// One that is unsuitable for the display it found hands over to the next
// that can draw the request; ORVELIX_WINDOW_SYSTEM=NAME starts the search at
// NAME. A request that the first choice cannot draw goes to the first that
// can.
const WindowSystemEntry* const WINDOW_SYSTEMS[] = {&WAYLAND_ENTRY, &X11_ENTRY, &SDL_ENTRY};
constexpr int WINDOW_SYSTEM_COUNT = sizeof WINDOW_SYSTEMS / sizeof WINDOW_SYSTEMS[0];

// The entry of `name`'s, or -1.
int EntryNamed(const char* name) {
    for (int i = 0; i < WINDOW_SYSTEM_COUNT; ++i)
        if (std::strcmp(name, WINDOW_SYSTEMS[i]->name) == 0) return i;
    return -1;
}

// The entry that draws on an X display named on the command line.
int NamedXDisplaysEntry() {
    for (int i = 0; i < WINDOW_SYSTEM_COUNT; ++i)
        if (WINDOW_SYSTEMS[i]->drawsNamedXDisplay) return i;
    return -1;
}

bool Draws(const WindowSystemEntry& entry, Kind kind) {
    return (entry.draws & KindBit(kind)) != 0;
}

// The options that ask for a kind of screen, as messages name them.
const char* OptionsOf(Kind kind) {
    return kind == Kind::GuestWindow ? "--root and --window-id draw" : "--layer draws";
}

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

// The entry to start from: the one asked for, else the first wanted here;
// -1 for a name that is not in the table.
int FirstChoice() {
    const char* asked = std::getenv("ORVELIX_WINDOW_SYSTEM");
    if (IsSet(asked)) return EntryNamed(asked);
    for (int i = 0; i < WINDOW_SYSTEM_COUNT; ++i)
        if (WINDOW_SYSTEMS[i]->wanted()) return i;
    return WINDOW_SYSTEM_COUNT - 1;
}

// The program on `backend` with the settings, again on every new size.
int RunOn(std::unique_ptr<Backend> backend, const HostOptions& host) {
    // SIGTERM, SIGINT and SIGHUP end the program with 0 on every window
    // system (whose libraries then install no handlers of their own).
    CatchStopSignals();
    const int exitCode = RunWithSettings(*backend, host.settings, StopSignalled);
    backend.reset();  // its display closed within the deadline too
    CancelStopDeadline();
    return exitCode;
}

// One animation on each output of `entry`'s, each of its output's size.
int RunOnEveryOutputOf(const WindowSystemEntry& entry, const HostOptions& host) {
    const std::unique_ptr<window_system::OutputWatch> watch = entry.watchOutputs(host.outputs);
    if (!watch) return EXIT_FAILED;
    const bool overlay = host.screen.kind == Kind::OverlayLayer;
    return RunOnEveryOutput(*watch, overlay, [&](unsigned output) {
        ScreenRequest onOutput = host.screen;
        onOutput.output = output;
        bool unsuitable = false;
        std::unique_ptr<Backend> backend = entry.make(onOutput, unsuitable);
        // A lost compositor is said once, by the process over the outputs.
        if (!backend) return unsuitable ? EXIT_COMPOSITOR_LOST : EXIT_FAILED;
        return RunOn(std::move(backend), host);
    });
}

int Run(const HostOptions& host) {
    const Kind kind = host.screen.kind;
    // On the background chosen, else on black, the desktop's own colour.
    ShowFrameRate(host.showFrameRate,
                  host.settings.given[SETTING_BACKGROUND]
                      ? static_cast<uint32_t>(host.settings.value[SETTING_BACKGROUND])
                      : 0);
    // An X display named on the command line is drawn on by the window
    // system that takes one, unless another window system is asked for.
    if (!host.xDisplay.empty()) setenv("DISPLAY", host.xDisplay.c_str(), 1);
    const bool xDisplayNamed =
        !host.xDisplay.empty() && !IsSet(std::getenv("ORVELIX_WINDOW_SYSTEM"));
    int first = xDisplayNamed ? NamedXDisplaysEntry() : FirstChoice();
    if (first < 0) {
        std::string names;
        for (int i = 0; i < WINDOW_SYSTEM_COUNT; ++i)
            names += (i == 0                         ? ""
                      : i + 1 == WINDOW_SYSTEM_COUNT ? " or "
                                                     : ", ") +
                     std::string(WINDOW_SYSTEMS[i]->name);
        std::fprintf(stderr, "orvelix: ORVELIX_WINDOW_SYSTEM must be %s\n", names.c_str());
        return EXIT_BAD_ARGUMENTS;
    }
    if (!Draws(*WINDOW_SYSTEMS[first], kind)) {
        int drawer = 0;
        while (!Draws(*WINDOW_SYSTEMS[drawer], kind)) ++drawer;
        // The layers are drawn by the one window system that lists outputs,
        // never by another that was asked for.
        const char* asked = std::getenv("ORVELIX_WINDOW_SYSTEM");
        if (OnEveryOutput(kind) && IsSet(asked)) {
            std::fprintf(stderr, "orvelix: %s through the %s window system, not %s\n",
                         OptionsOf(kind), WINDOW_SYSTEMS[drawer]->title, asked);
            return EXIT_FAILED;
        }
        first = drawer;
    }
    if (OnEveryOutput(kind) && WINDOW_SYSTEMS[first]->watchOutputs != nullptr)
        return RunOnEveryOutputOf(*WINDOW_SYSTEMS[first], host);
    for (int i = first; i < WINDOW_SYSTEM_COUNT; ++i) {
        const WindowSystemEntry& entry = *WINDOW_SYSTEMS[i];
        // After one that was unsuitable, only those wanted here are tried.
        if (i > first && !entry.wanted()) continue;
        if (!Draws(entry, kind)) {
            std::fprintf(stderr,
                         "orvelix: %s through the %s window system, which cannot show its pixels "
                         "on this X server\n",
                         OptionsOf(kind), WINDOW_SYSTEMS[first]->title);
            return EXIT_FAILED;
        }
        bool unsuitable = false;
        std::unique_ptr<Backend> backend = entry.make(host.screen, unsuitable);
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
    // A stop that comes while the program starts ends it with 0, as later.
    CatchStopSignalsEarly();
    OpenClosedStandardFiles();
    for (const WindowSystemEntry* entry : WINDOW_SYSTEMS)
        if (entry->prepare != nullptr) entry->prepare();
    std::set_new_handler(ReportOutOfMemory);
    std::set_terminate(EndOnTerminate);
    HostOptions host;
    std::string error;
    if (!ParseHostCommandLine(argc, argv, std::getenv("XSCREENSAVER_WINDOW"), host, error)) {
        std::fprintf(stderr, "orvelix: %s; %s\n", error.c_str(), HostUsage().c_str());
        return EXIT_BAD_ARGUMENTS;
    }
    if (host.action == HostAction::InstallXscreensaver) return InstallXscreensaverEntry();
    if (host.action == HostAction::Help || host.action == HostAction::Version) {
        const std::string text =
            host.action == HostAction::Help ? HostHelp() : "orvelix " ORVELIX_VERSION "\n";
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
