// The one way in: every host starts the program here.
#include "platform/core/window_system.h"

namespace window_system {

// Where a Win32 program's image is usually loaded; any handle that is not
// null would do, since the program only passes it back to the window system.
const HINSTANCE PROGRAM_INSTANCE = reinterpret_cast<HINSTANCE>(static_cast<UINT_PTR>(0x400000));

int RunProgram(Backend& backend, int showCommand) {
    Install(&backend);
    static char commandLine[] = "";
    const int exitCode = WinMain(PROGRAM_INSTANCE, nullptr, commandLine, showCommand);
    Install(nullptr);
    return exitCode;
}

}  // namespace window_system
