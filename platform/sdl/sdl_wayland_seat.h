// Whether the Wayland compositor that SDL would draw on has a seat: SDL's
// Wayland driver ends the process by a segmentation fault in SDL_Init on a
// compositor without one (Weston's headless back end, a kiosk).
#pragma once

// True where the compositor at WAYLAND_DISPLAY offers wl_seat, or cannot be
// reached (SDL then fails as it should); false where it offers none.
bool WaylandCompositorHasASeat();
