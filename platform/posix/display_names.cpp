/*
 * Reads the environment to tell whether a display is wanted and to word messages about displays
 * that cannot be reached. The two naming functions answer an empty string when their variable is
 * unset or empty, and DisplaysUnreached picks its sentence by that.
 */
#include "platform/posix/display_names.h"

#include <cstdlib>
#include <cstring>

#include "platform/posix/printable.h"

namespace {

const char* Named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

bool DisplayWanted(const char* variable, const char* sdlDriver) {
    const char* driver = Named("SDL_VIDEODRIVER");
    // A different SDL_VIDEODRIVER rules this display out even when its own variable is set.
    if (driver != nullptr && std::strcmp(driver, sdlDriver) != 0) return false;
    return Named(variable) != nullptr;
}

std::string XServerNamed() {
    const char* display = Named("DISPLAY");
    return display != nullptr ? "the X server at " + Printable(display) : "";
}

std::string WaylandCompositorNamed() {
    const char* name = Named("WAYLAND_DISPLAY");
    if (name == nullptr) return "";
    // A relative name is a socket in the runtime folder, as libwayland
    // finds it.
    std::string socket = name;
    if (socket[0] != '/') {
        const char* runtime = Named("XDG_RUNTIME_DIR");
        socket = runtime != nullptr ? std::string(runtime) + "/" + socket
                                    : "in XDG_RUNTIME_DIR, which is not set";
    }
    // The socket is added only where it differs from the name: wayland-0 in /run/user/1000 adds
    // /run/user/1000/wayland-0, an absolute path adds nothing.
    return "the Wayland compositor at " + Printable(name) +
           (socket == name ? "" : " (" + Printable(socket) + ")");
}

std::string DisplaysUnreached() {
    const std::string wayland = WaylandCompositorNamed(), x = XServerNamed();
    if (wayland.empty() && x.empty()) return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    if (x.empty()) return "cannot reach " + wayland + ", and DISPLAY is not set";
    if (wayland.empty()) return "cannot reach " + x + ", and WAYLAND_DISPLAY is not set";
    return "cannot reach " + wayland + " or " + x;
}
