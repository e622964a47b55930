#include "hosts/common/run_program.h"

#include <algorithm>
#include <memory>

#include "hosts/common/settings.h"

namespace {

// The instance handle the program's WinMain is given: where a Win32
// program's image is usually loaded. Any handle that is not null would do,
// since the program only passes it back to the window system.
const HINSTANCE PROGRAM_INSTANCE = reinterpret_cast<HINSTANCE>(static_cast<UINT_PTR>(0x400000));

// Also says whether the screen asked for a new start while the program ran,
// which the window system forgets once the program is uninstalled. Never
// inlined: the page's waits unwind through it, and name it to the build.
[[gnu::noinline]] int RunOnce(window_system::Backend& backend, int showCommand, bool& startAgain) {
    window_system::Install(&backend);
    backend.ProgramStarting();
    static char commandLine[] = "";
    const int exitCode = WinMain(PROGRAM_INSTANCE, nullptr, commandLine, showCommand);
    startAgain = window_system::RestartQueued();
    window_system::Install(nullptr);
    return exitCode;
}

// `runOne(startAgain)` once, and again for as long as the screen asks for a
// new start and the host was not told to stop.
template <typename RunOne>
int RunUntilNoNewStart(RunOne runOne, bool (*stopped)()) {
    for (;;) {
        bool startAgain = false;
        const int exitCode = runOne(startAgain);
        if (!startAgain || (stopped != nullptr && stopped())) return exitCode;
    }
}

}  // namespace

int RunProgram(window_system::Backend& backend, int showCommand) {
    bool startAgain = false;
    return RunOnce(backend, showCommand, startAgain);
}

int RunProgramOnEveryScreen(window_system::Backend& backend, bool (*stopped)()) {
    return RunUntilNoNewStart(
        [&](bool& startAgain) { return RunOnce(backend, SW_SHOWDEFAULT, startAgain); }, stopped);
}

int RunWithSettings(window_system::Backend& screen, const Settings& settings, bool (*stopped)()) {
    ApplySettings(settings);
    window_system::Adjustments adjustments = AdjustmentsOf(settings);
    return RunUntilNoNewStart(
        [&](bool& startAgain) {
            // A pixel size not given is the screen's scale, which a new
            // screen (the window on another output) may change.
            if (!settings.given[SETTING_PIXEL_SIZE])
                adjustments.pixelSize = std::clamp(screen.ScreenScale(), 1, MAX_PIXEL_SIZE);
            // A preview pane's field is the monitor's thinned, unless the
            // stars are given.
            if (!settings.given[SETTING_STARS]) {
                Settings shown = settings;
                shown.value[SETTING_STARS] = static_cast<uint64_t>(
                    StarsInMiniature(static_cast<int>(settings.value[SETTING_STARS]),
                                     static_cast<uint64_t>(screen.ScreenWidth()) *
                                         static_cast<uint64_t>(screen.ScreenHeight()),
                                     screen.HostMonitorArea()));
                ApplySettings(shown);
            }
            if (!window_system::Adjusts(adjustments))
                return RunOnce(screen, SW_SHOWDEFAULT, startAgain);
            const std::unique_ptr<window_system::Backend> adjusted =
                window_system::MakeAdjustedBackend(screen, adjustments);
            return RunOnce(*adjusted, SW_SHOWDEFAULT, startAgain);
        },
        stopped);
}
