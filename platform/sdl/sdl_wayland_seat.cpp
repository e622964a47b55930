/*
 * Asks the compositor, over a short connection of its own, which globals it offers, and notes in a
 * flag whether a seat is among them.
 */
#include "platform/sdl/sdl_wayland_seat.h"

#include <wayland-client.h>

#include <cstdarg>
#include <cstring>

namespace {

void SayNothing(const char*, va_list) {}

void Global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
}

void GlobalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener LISTENER = {Global, GlobalRemoved};

}  // namespace

bool WaylandCompositorHasASeat() {
    // A failure is said by SDL in the one line, not by libwayland.
    wl_log_set_handler_client(SayNothing);
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return true;
    bool seat = false;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &LISTENER, &seat);
    // Globals arrive as events: the roundtrip runs Global for each one announced, so the flag is
    // settled once it returns.
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return seat || !answered;
}
