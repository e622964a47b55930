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
    };
    Kind kind = Kind::FullScreen;
    int width = 1024;
    int height = 768;
    unsigned long guestWindow = 0;
};

}  // namespace window_system
