// The displays the environment names, as a line that says what could not
// be reached names them: DISPLAY's X server and WAYLAND_DISPLAY's
// compositor, with the socket it stands for.
#pragma once

#include <string>

// "the X server at :391", or "" when DISPLAY is not set.
std::string XServerNamed();

// "the Wayland compositor at wayland-7 (/run/user/1000/wayland-7)", or ""
// when WAYLAND_DISPLAY is not set.
std::string WaylandCompositorNamed();

// Whether the environment points a window system at its display: `variable`
// (DISPLAY, WAYLAND_DISPLAY) is set, and SDL_VIDEODRIVER, where it is set,
// names `sdlDriver` (SDL is not told to use another).
bool DisplayWanted(const char* variable, const char* sdlDriver);

// What none of them answered: "cannot reach the Wayland compositor at ...
// and DISPLAY is not set", or "neither DISPLAY nor WAYLAND_DISPLAY is set".
std::string DisplaysUnreached();
