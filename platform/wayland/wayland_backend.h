// The Wayland back end: the connection, the compositor's globals and the
// window (wayland_window_system.cpp) and the connection's events and waits
// (wayland_input.cpp), with its three jobs kept apart as swaybg keeps its
// state from its outputs: its frames (Frames, wayland_buffers.h), its
// input (Seat, wayland_seat.h) and the outputs its surface may be on
// (SurfaceOutputs, wayland_surface_outputs.h).
#pragma once

#include <wayland-client.h>

#include <chrono>
#include <vector>

#include "platform/core/screen_request.h"
#include "platform/core/window_system.h"
#include "platform/wayland/wayland_buffers.h"
#include "platform/wayland/wayland_seat.h"
#include "platform/wayland/wayland_surface_outputs.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {

using window_system::WindowView;

// The layer shell's version with destroy.
constexpr uint32_t LAYER_SHELL_VERSION = 3;

class WaylandBackend;

// Whether the kind of screen is one of the layers, one to an output.
bool Layered(window_system::ScreenRequest::Kind kind);

// Connects to WAYLAND_DISPLAY's compositor, or answers nullptr. libwayland
// says nothing on stderr, then or later: a failure is said in the
// program's own one line, which names the compositor.
wl_display* ConnectToCompositor();

class WaylandBackend : public window_system::Backend {
  public:
    WaylandBackend(wl_display* display, const window_system::ScreenRequest& request);
    ~WaylandBackend() override;

    // Whether the compositor offers what it needs and gave the window a size.
    bool Ready() const { return ready_; }
    // Why it is not ready, for the one line the host prints; empty when
    // another window system may do better (the compositor lacks wl_shm or
    // xdg_wm_base).
    const char* Failure() const { return failure_; }

    // In device pixels: the compositor's size times the output's scale.
    int ScreenWidth() override { return screenWidth_; }
    int ScreenHeight() override { return screenHeight_; }
    int ScreenScale() override { return scale_; }
    uint64_t NowMs() override;
    uint32_t CalendarSeconds() override;
    // Black, behind a full-screen animation.
    COLORREF DesktopColour() override { return 0; }
    void CursorShown(bool shown) override;
    void ProgramStarting() override;

    void PollInput() override;
    void Wait(uint64_t deadlineMs) override;
    // Whether the compositor has asked for the next frame: it asks only
    // while the surface can be seen (not under a full-screen window, not on
    // a hidden workspace, not on an output that is off).
    bool Shown() override { return !frames_.FrameAwaited(); }

    bool CreateNativeWindow(const WindowView& view, const window_system::WindowCreation& call,
                            const WNDCLASSEXA& windowClass) override;
    void DestroyNativeWindow(const WindowView& view) override;
    void PlaceNativeWindow(const WindowView& view) override;
    bool EnlargePixels(const WindowView& view, int size) override;
    window_system::Surface SurfaceOf(const WindowView& view) override;
    void PaintEnded(const WindowView& view, const RECT* changed, int count) override;

    // The compositor's events, from the listeners.
    void Global(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    void Configured(int width, int height);
    void SurfaceConfigured(uint32_t serial);
    void CloseAsked();
    // An output's scale, and the surface entering or leaving an output.
    void OutputScale(wl_output* output, int scale);
    void SurfaceEntered(wl_output* output, bool entered);
    void OutputRemoved(uint32_t name);

  private:
    // The screen's buffers at its size and the outputs' scale.
    bool MakeBuffers();
    // wayland_input.cpp
    void Dispatch(bool readable);
    bool PendingOnConnection();
    void NoteHangUp(short revents);
    void HandleStopSignal();
    [[noreturn]] void ConnectionLost();
    bool MakeToplevel(const window_system::ScreenRequest& request);
    bool MakeLayerSurface();
    // The screen the compositor asks for now, in device pixels.
    int WantedWidth() const;
    int WantedHeight() const;
    // The scale the surface's outputs ask for; a new one starts the program
    // again on the screen it makes.
    void TakeScale();
    void RestartIfResized();

    wl_display* const display_;
    const window_system::ScreenRequest::Kind kind_;
    const bool windowed_;
    const bool overlay_;
    // The output a layer surface goes on: its global's name, and the object.
    const unsigned outputName_;
    wl_output* output_ = nullptr;
    // The outputs a toplevel may be shown on (for a layer surface, its one).
    SurfaceOutputs outputs_;
    // Device pixels to the compositor's, a side: the largest scale of the
    // outputs the surface is on.
    int scale_ = 1;
    // For --window, the size asked for, in the compositor's pixels.
    const int requestedWidth_;
    const int requestedHeight_;
    bool ready_ = false;
    const char* failure_ = "";
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    xdg_wm_base* wmBase_ = nullptr;
    wl_surface* surface_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    zwlr_layer_surface_v1* layerSurface_ = nullptr;

    // The size the compositor asks for (0: ours to choose), and whether a
    // configure has come and been acknowledged.
    int configuredWidth_ = 0;
    int configuredHeight_ = 0;
    bool configured_ = false;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    bool restartQueued_ = false;
    bool stopQueued_ = false;
    // The compositor has closed the connection.
    bool hungUp_ = false;
    // When PollInput last asked the connection, on MonotonicMs().
    uint64_t lastAskedMs_ = 0;

    // The program's window, the only one shown, its frames and its input.
    HWND hwnd_ = nullptr;
    Frames frames_;
    Seat seat_{hwnd_, overlay_};
};

}  // namespace wayland
