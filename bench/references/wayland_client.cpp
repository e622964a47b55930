/*
 * Opens a full-screen Wayland window and lends its caller two shared-memory pixel buffers to draw
 * in. The state lives in the caller's BenchWindow: listeners record what the compositor announces,
 * asks for and releases, and the functions act on it later. After opening, a frame goes through
 * FitBuffers, FreeBuffer, drawing, ShowBuffer and SleepToFrame. Once the window is open, the
 * listeners run from SleepToFrame, so a new size or a released buffer is noticed between frames
 * and not while one is drawn.
 */
#include "bench/references/wayland_client.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// Binding wl_compositor at version 4 is what lets ShowBuffer send damage in buffer coordinates:
// wl_surface_damage_buffer came with that version.
const wl_registry_listener REGISTRY = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        auto* w = static_cast<BenchWindow*>(data);
        if (std::strcmp(interface, wl_compositor_interface.name) == 0)
            w->compositor = static_cast<wl_compositor*>(
                wl_registry_bind(registry, name, &wl_compositor_interface, 4));
        if (std::strcmp(interface, wl_shm_interface.name) == 0)
            w->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
            w->wmBase = static_cast<xdg_wm_base*>(
                wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    },
    [](void*, wl_registry*, uint32_t) {},
};
const xdg_wm_base_listener WM_BASE = {
    [](void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); },
};
const xdg_surface_listener SURFACE = {
    [](void* data, xdg_surface* surface, uint32_t serial) {
        xdg_surface_ack_configure(surface, serial);
        static_cast<BenchWindow*>(data)->configured = true;
    },
};
const xdg_toplevel_listener TOPLEVEL = {
    [](void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
        auto* w = static_cast<BenchWindow*>(data);
        // A zero size leaves the choice to the client, so the last size asked for stands, or
        // FitBuffers' default if there was none.
        if (width > 0 && height > 0) {
            w->askedWidth = width;
            w->askedHeight = height;
        }
    },
    [](void*, xdg_toplevel*) {},
    [](void*, xdg_toplevel*, int32_t, int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {},
};
// A released buffer is found by its address; until then its busy flag keeps FreeBuffer from
// handing it out.
const wl_buffer_listener BUFFER = {
    [](void* data, wl_buffer* buffer) {
        auto* w = static_cast<BenchWindow*>(data);
        for (int i = 0; i < 2; ++i)
            if (w->buffers[i] == buffer) w->busy[i] = false;
    },
};

}  // namespace

uint64_t NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

bool OpenBenchWindow(BenchWindow& w, const char* name) {
    w.display = wl_display_connect(nullptr);
    if (w.display == nullptr) {
        std::fprintf(stderr, "%s: no compositor at WAYLAND_DISPLAY\n", name);
        return false;
    }
    wl_registry* registry = wl_display_get_registry(w.display);
    wl_registry_add_listener(registry, &REGISTRY, &w);
    // The compositor announces its globals before it answers the round trip, so the three pointers
    // can be checked right after it.
    wl_display_roundtrip(w.display);
    if (w.compositor == nullptr || w.shm == nullptr || w.wmBase == nullptr) {
        std::fprintf(stderr, "%s: no wl_shm or xdg_wm_base\n", name);
        return false;
    }
    xdg_wm_base_add_listener(w.wmBase, &WM_BASE, &w);
    w.surface = wl_compositor_create_surface(w.compositor);
    w.xdgSurface = xdg_wm_base_get_xdg_surface(w.wmBase, w.surface);
    xdg_surface_add_listener(w.xdgSurface, &SURFACE, &w);
    w.toplevel = xdg_surface_get_toplevel(w.xdgSurface);
    xdg_toplevel_add_listener(w.toplevel, &TOPLEVEL, &w);
    xdg_toplevel_set_fullscreen(w.toplevel, nullptr);
    // This commit carries no buffer on purpose: xdg-shell forbids attaching one before the first
    // configure has arrived, which the loop below waits for.
    wl_surface_commit(w.surface);
    while (!w.configured)
        if (wl_display_dispatch(w.display) < 0) {
            std::fprintf(stderr, "%s: the compositor closed the connection\n", name);
            return false;
        }
    return true;
}

// Returns 0 when the buffers already fit, 1 when both were made anew and -1 on failure. With no
// size asked for it makes 1024 x 768, which is 3,145,728 bytes a buffer. New memory reads as zero,
// so after a 1 nothing of the earlier frames is left to copy from.
int FitBuffers(BenchWindow& w) {
    const int width = w.askedWidth > 0 ? w.askedWidth : 1024;
    const int height = w.askedHeight > 0 ? w.askedHeight : 768;
    if (w.buffers[0] != nullptr && width == w.width && height == w.height) return 0;
    for (int i = 0; i < 2; ++i) {
        if (w.buffers[i] != nullptr) wl_buffer_destroy(w.buffers[i]);
        // The unmapping needs the old byte count, so w.bytes changes only after this loop.
        if (w.pixels[i] != nullptr) munmap(w.pixels[i], w.bytes);
        w.buffers[i] = nullptr;
        w.pixels[i] = nullptr;
        w.busy[i] = false;
    }
    w.width = width;
    w.height = height;
    w.bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    for (int i = 0; i < 2; ++i) {
        const int fd = memfd_create("orvelix-bench-frame", MFD_CLOEXEC);
        if (fd < 0) return -1;
        void* memory = MAP_FAILED;
        if (ftruncate(fd, static_cast<off_t>(w.bytes)) == 0)
            memory = mmap(nullptr, w.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory == MAP_FAILED) {
            close(fd);
            return -1;
        }
        w.pixels[i] = static_cast<uint32_t*>(memory);
        wl_shm_pool* pool = wl_shm_create_pool(w.shm, fd, static_cast<int32_t>(w.bytes));
        w.buffers[i] =
            wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
        // The buffer keeps the pool's memory alive, and the mapping outlasts the descriptor, so
        // both can go at once.
        wl_shm_pool_destroy(pool);
        close(fd);
        wl_buffer_add_listener(w.buffers[i], &BUFFER, &w);
    }
    return 1;
}

// A negative preference means none; -1 comes back while the compositor holds both buffers.
int FreeBuffer(const BenchWindow& w, int preferred) {
    if (preferred >= 0 && !w.busy[preferred]) return preferred;
    return !w.busy[0] ? 0 : !w.busy[1] ? 1 : -1;
}

void ShowBuffer(BenchWindow& w, int b, const RECT* damage, size_t count) {
    wl_surface_attach(w.surface, w.buffers[b], 0, 0);
    for (size_t i = 0; i < count; ++i) {
        const RECT& r = damage[i];
        wl_surface_damage_buffer(w.surface, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    w.busy[b] = true;
    wl_surface_commit(w.surface);
}

bool SleepToFrame(BenchWindow& w, uint64_t dueMs) {
    // Without the flush the frame just committed could sit in the client's queue through the whole
    // sleep.
    wl_display_flush(w.display);
    // Asleep until the frame is due, whatever the compositor sends
    // meanwhile, then whatever it sent, read without waiting.
    for (uint64_t now = NowMs(); now < dueMs; now = NowMs())
        poll(nullptr, 0, static_cast<int>(dueMs - now));
    // Preparing to read fails while events are still queued, so those are dispatched first. A
    // successful preparation must end in either a read or a cancel.
    pollfd fd{wl_display_get_fd(w.display), POLLIN, 0};
    while (wl_display_prepare_read(w.display) != 0) wl_display_dispatch_pending(w.display);
    if (poll(&fd, 1, 0) > 0) {
        if (wl_display_read_events(w.display) < 0) return false;
    } else {
        wl_display_cancel_read(w.display);
    }
    return wl_display_dispatch_pending(w.display) >= 0;
}
