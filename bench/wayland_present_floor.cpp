// The least a 20 frames-a-second animation can cost on a Wayland compositor:
// a full-screen xdg-shell window that wakes once every 50 ms (and not for
// the compositor's events, which it reads then), writes one 8 x 8 square
// into a wl_shm buffer the compositor does not hold and commits it with that
// square as its damage.
// bench/wayland_cpu.sh measures it as it measures the program.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "xdg-shell-client-protocol.h"

namespace {

// The listeners below reach this state through their data pointer. They run only while main
// dispatches events, on main's own thread, so no field needs a lock.
struct Client {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    int width = 0, height = 0;
    bool configured = false;
    wl_buffer* buffers[2] = {};
    // True from the commit of buffers[i] until its release event; main writes only to a buffer
    // whose flag is false.
    bool busy[2] = {};
};

const wl_registry_listener REGISTRY = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        auto* c = static_cast<Client*>(data);
        // Version 4 is the first whose surfaces take wl_surface_damage_buffer, which the frame
        // loop calls.
        if (std::strcmp(interface, wl_compositor_interface.name) == 0)
            c->compositor = static_cast<wl_compositor*>(
                wl_registry_bind(registry, name, &wl_compositor_interface, 4));
        if (std::strcmp(interface, wl_shm_interface.name) == 0)
            c->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
            c->wmBase = static_cast<xdg_wm_base*>(
                wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    },
    [](void*, wl_registry*, uint32_t) {},
};
// Pings are answered only while main dispatches, so every wait has to keep dispatching or the
// compositor may take the client for hung.
const xdg_wm_base_listener WM_BASE = {
    [](void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); },
};
const xdg_surface_listener SURFACE = {
    [](void* data, xdg_surface* surface, uint32_t serial) {
        // A configure must be acknowledged before the commit that answers it. main attaches no
        // buffer until `configured` is set, so the first one keeps that order.
        xdg_surface_ack_configure(surface, serial);
        static_cast<Client*>(data)->configured = true;
    },
};
const xdg_toplevel_listener TOPLEVEL = {
    [](void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
        auto* c = static_cast<Client*>(data);
        // A size of 0 x 0 leaves the choice to the client, so the last real size stays. A new size
        // is only noted here: main compares it with its buffers at the next frame.
        if (width > 0 && height > 0) {
            c->width = width;
            c->height = height;
        }
    },
    [](void*, xdg_toplevel*) {},
    [](void*, xdg_toplevel*, int32_t, int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {},
};
const wl_buffer_listener BUFFER = {
    [](void* data, wl_buffer* buffer) {
        auto* c = static_cast<Client*>(data);
        for (int i = 0; i < 2; ++i)
            if (c->buffers[i] == buffer) c->busy[i] = false;
    },
};

// A steady clock, so that setting the system's time cannot stretch or skip a frame.
uint64_t NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fputs("wayland-present-floor: no compositor at WAYLAND_DISPLAY\n", stderr);
        return 1;
    }
    Client c;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &REGISTRY, &c);
    wl_display_roundtrip(display);
    if (c.compositor == nullptr || c.shm == nullptr || c.wmBase == nullptr) {
        std::fputs("wayland-present-floor: no wl_shm or xdg_wm_base\n", stderr);
        return 1;
    }
    xdg_wm_base_add_listener(c.wmBase, &WM_BASE, &c);
    wl_surface* surface = wl_compositor_create_surface(c.compositor);
    xdg_surface* xdgSurface = xdg_wm_base_get_xdg_surface(c.wmBase, surface);
    xdg_surface_add_listener(xdgSurface, &SURFACE, &c);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdgSurface);
    xdg_toplevel_add_listener(toplevel, &TOPLEVEL, &c);
    xdg_toplevel_set_fullscreen(toplevel, nullptr);
    wl_surface_commit(surface);
    while (!c.configured)
        if (wl_display_dispatch(display) < 0) return 1;
    // A compositor may give the full screen's size only once the window
    // shows: until then it is 1024x768, and a new size makes new buffers.
    int width = 0, height = 0;
    uint32_t* pixels[2] = {};
    size_t bytes = 0;
    auto makeBuffers = [&]() {
        for (int i = 0; i < 2; ++i) {
            if (c.buffers[i] != nullptr) wl_buffer_destroy(c.buffers[i]);
            if (pixels[i] != nullptr) munmap(pixels[i], bytes);
            c.buffers[i] = nullptr;
            pixels[i] = nullptr;
            c.busy[i] = false;
        }
        width = c.width > 0 ? c.width : 1024;
        height = c.height > 0 ? c.height : 768;
        bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
        for (int i = 0; i < 2; ++i) {
            const int fd = memfd_create("wayland-present-floor", MFD_CLOEXEC);
            if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) return false;
            void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (memory == MAP_FAILED) return false;
            pixels[i] = static_cast<uint32_t*>(memory);
            wl_shm_pool* pool = wl_shm_create_pool(c.shm, fd, static_cast<int32_t>(bytes));
            c.buffers[i] = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4,
                                                     WL_SHM_FORMAT_XRGB8888);
            wl_shm_pool_destroy(pool);
            close(fd);
            wl_buffer_add_listener(c.buffers[i], &BUFFER, &c);
        }
        return true;
    };
    if (!makeBuffers()) return 1;
    uint64_t next = NowMs() + 50;
    for (uint32_t frame = 0;; ++frame) {
        if (c.width > 0 && (c.width != width || c.height != height) && !makeBuffers()) return 1;
        int free = !c.busy[0] ? 0 : !c.busy[1] ? 1 : -1;
        if (free >= 0) {
            // One square, grey to white and back, as a star changes.
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    pixels[free][static_cast<size_t>(y) * width + x] = (frame & 1) ? 0xFFFFFF : 0;
            wl_surface_attach(surface, c.buffers[free], 0, 0);
            wl_surface_damage_buffer(surface, 0, 0, 8, 8);
            c.busy[free] = true;
            wl_surface_commit(surface);
        }
        wl_display_flush(display);
        // One wake-up a frame: asleep until the frame is due, whatever the
        // compositor sends meanwhile (the buffer's release above all), then
        // whatever it sent, read without waiting.
        for (uint64_t now = NowMs(); now < next; now = NowMs())
            poll(nullptr, 0, static_cast<int>(next - now));
        pollfd fd{wl_display_get_fd(display), POLLIN, 0};
        while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
        if (poll(&fd, 1, 0) > 0) {
            if (wl_display_read_events(display) < 0) return 1;
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0) return 1;
        next += 50;
    }
}
