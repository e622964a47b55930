// The Wayland window system, straight on libwayland-client: the program's
// pixels in wl_shm buffers of an xdg-shell window, full screen or of the
// size asked for, keys through xkbcommon.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/output_watch.h"
#include "platform/core/screen_request.h"
#include "platform/core/window_system.h"
#include "platform/core/window_system_entry.h"

// Our own on wl_shm: chosen wherever WAYLAND_DISPLAY is set (and SDL is not
// told to use another driver); full screen, windows, and the layers, one
// process an output.
extern const window_system::WindowSystemEntry WAYLAND_ENTRY;

// Connects to the compositor at WAYLAND_DISPLAY for `request`, or says in
// one line why it cannot draw there and answers nullptr. Sets `unsuitable`,
// saying nothing, where another window system may do better: no compositor
// answers, it offers no wl_shm or xdg_wm_base, or the request is a guest
// window, which Wayland does not hand out.
std::unique_ptr<window_system::Backend> MakeWaylandWindowSystem(
    const window_system::ScreenRequest& request, bool& unsuitable);

// The compositor's outputs for the layers, a surface on each
// (ScreenRequest::output): those named in `wanted` (wl_output's names, as
// "HDMI-A-1"), or all when it is empty, there now and as they appear; or
// one line saying why the layers cannot be drawn here (no compositor, no
// layer shell, no output, none of those named) and nullptr.
std::unique_ptr<window_system::OutputWatch> WatchWaylandOutputs(
    const std::vector<std::string>& wanted);
