// What a host asks a desktop window system to draw on.
#pragma once

namespace window_system {

struct ScreenRequest {
    enum class Kind {
        // The whole primary screen.
        FullScreen,
        // An ordinary window of width x height, whose inside is the screen.
        Window,
        // A window the host is handed and does not own (an X window id; 0
        // for the root window), whose size is the screen.
        GuestWindow,
        // A surface on one output's background layer, behind every window,
        // or on its overlay layer, above them all (a Wayland compositor's
        // layer shell); the output's size is the screen.
        BackgroundLayer,
        OverlayLayer,
    };
    Kind kind = Kind::FullScreen;
    int width = 1024;
    int height = 768;
    unsigned long guestWindow = 0;
    // For the layers: the compositor's name for the output (its global's).
    unsigned output = 0;
};

}  // namespace window_system
