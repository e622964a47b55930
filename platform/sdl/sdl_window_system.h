// The SDL window system: Wayland through SDL's wayland driver, and any other
// display SDL drives.
#pragma once

#include <memory>

#include "platform/core/screen_request.h"
#include "platform/core/window_system.h"
#include "platform/core/window_system_entry.h"

// SDL2's: wherever neither of the others is, full screen and windows.
extern const window_system::WindowSystemEntry SDL_ENTRY;

// Done first thing in main, before SDL allocates anything; it starts no
// part of SDL.
void PrepareSdlWindowSystem();

// Opens SDL's display for `request` (a full screen or an ordinary window),
// or says in one line why it cannot and answers nullptr. Never sets
// `unsuitable`: no window system comes after it.
std::unique_ptr<window_system::Backend> MakeSdlWindowSystem(
    const window_system::ScreenRequest& request, bool& unsuitable);
