// What the benchmarks' own Wayland clients share: a full-screen xdg-shell
// window with two wl_shm buffers of the compositor's size, and a sleep to
// the next frame that wakes once, reading what the compositor sent
// meanwhile (its buffer releases above all) only then.
#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"
#include "xdg-shell-client-protocol.h"

struct BenchWindow {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    bool configured = false;
    // The size the compositor asked for (0 until it asks), and the buffers'.
    int askedWidth = 0, askedHeight = 0;
    int width = 0, height = 0;
    wl_buffer* buffers[2] = {};
    uint32_t* pixels[2] = {};  // zero when made, `width` pixels a row
    size_t bytes = 0;
    // Held by the compositor from the attach to its release.
    bool busy[2] = {};
};

// Connects to WAYLAND_DISPLAY and shows a full-screen window; false, with
// one line on stderr naming `name`, when it cannot.
bool OpenBenchWindow(BenchWindow& w, const char* name);

// Makes the buffers anew when the compositor asks for another size than
// theirs (a compositor may give the full screen's only once the window
// shows: until then they are 1024x768): 1 when made anew, 0 when kept,
// -1 when they cannot be made.
int FitBuffers(BenchWindow& w);

// A buffer the compositor does not hold, `preferred` if it is free; -1
// when it holds both.
int FreeBuffer(const BenchWindow& w, int preferred);

// Attaches buffer `b`, damaged by `damage`, and commits it.
void ShowBuffer(BenchWindow& w, int b, const RECT* damage, size_t count);

// Sleeps to `dueMs` on NowMs(), then reads what the compositor sent; false
// when the connection failed.
bool SleepToFrame(BenchWindow& w, uint64_t dueMs);

uint64_t NowMs();
