// A window system as the desktop host chooses among them: each window
// system's folder exports its entry (X11_ENTRY, WAYLAND_ENTRY, SDL_ENTRY),
// and the host's table only lists them, in the order they are tried. One
// that is unsuitable for the display it found hands over to the next that
// can draw the request.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/output_watch.h"
#include "platform/core/screen_request.h"
#include "platform/core/window_system.h"

namespace window_system {

// What a window system can draw, one bit for each kind of screen.
constexpr unsigned KindBit(ScreenRequest::Kind kind) {
    return 1u << static_cast<unsigned>(kind);
}
constexpr unsigned SCREEN_OR_WINDOW =
    KindBit(ScreenRequest::Kind::FullScreen) | KindBit(ScreenRequest::Kind::Window);
constexpr unsigned GUEST_WINDOWS = KindBit(ScreenRequest::Kind::GuestWindow);
constexpr unsigned LAYERS =
    KindBit(ScreenRequest::Kind::BackgroundLayer) | KindBit(ScreenRequest::Kind::OverlayLayer);

struct WindowSystemEntry {
    // As ORVELIX_WINDOW_SYSTEM names it, and as messages name it.
    const char* name;
    const char* title;
    // Whether this is the one to use here when none is asked for.
    bool (*wanted)();
    // Makes it, or says in one line why it cannot and answers nullptr;
    // sets `unsuitable` when another window system may do better.
    std::unique_ptr<Backend> (*make)(const ScreenRequest& request, bool& unsuitable);
    // The kinds of screen it draws (KindBit).
    unsigned draws;
    // For the kinds on each output (the layers): watches the outputs (those
    // named, or all), each then drawn by a process of its own; nullptr
    // where it draws none.
    std::unique_ptr<OutputWatch> (*watchOutputs)(const std::vector<std::string>& named);
    // What it must do first thing in main, before anything else runs;
    // nullptr for nothing.
    void (*prepare)();
    // Whether it draws on an X display named on the command line
    // (-display), unless another window system is asked for.
    bool drawsNamedXDisplay;
};

}  // namespace window_system
