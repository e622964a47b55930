// The X11 window system, straight on Xlib with shared-memory images: what
// the desktop program uses wherever an X server answers.
#pragma once

#include <memory>

#include "platform/core/screen_request.h"
#include "platform/core/window_system.h"
#include "platform/core/window_system_entry.h"

// Xlib with shared-memory images: chosen wherever DISPLAY is set (and SDL
// is not told to use another driver); full screen, windows and guest
// windows, and the X display -display names.
extern const window_system::WindowSystemEntry X11_ENTRY;

// Opens the X server at DISPLAY for `request`, or says in one line why it
// cannot and answers nullptr. Sets `unsuitable`, saying nothing, when the
// server's screen has no 24-bit true-colour visual to draw on; another
// window system may then.
std::unique_ptr<window_system::Backend> MakeX11WindowSystem(
    const window_system::ScreenRequest& request, bool& unsuitable);
