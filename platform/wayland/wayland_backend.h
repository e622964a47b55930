// The Wayland back end's one class, for the files of this folder: the
// connection, the compositor's globals and the window (wayland_window_system.cpp),
// the shared-memory buffers and how a paint reaches the compositor
// (wayland_buffers.cpp), and input (wayland_input.cpp).
#pragma once

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <vector>

#include "platform/core/screen_request.h"
#include "platform/core/window_system.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {

using window_system::WindowView;

// The layer shell's version with destroy.
constexpr uint32_t LAYER_SHELL_VERSION = 3;

// One of the buffers the compositor reads the window's pixels from, in a
// shared-memory pool of its own.
struct Buffer {
    wl_buffer* buffer = nullptr;
    uint32_t* pixels = nullptr;
    size_t bytes = 0;
    // Held by the compositor from its attach until its release: not to be
    // written meanwhile.
    bool busy = false;
    // Where it differs from the newest frame (in another buffer), in the
    // window's pixels; `whole` when all of it is out of date.
    std::vector<RECT> stale;
    bool whole = true;
};

class WaylandBackend;

// Whether the kind of screen is one of the layers, one to an output.
bool Layered(window_system::ScreenRequest::Kind kind);

// Hands the seat's capabilities to `backend` (wayland_input.cpp).
void AddSeatListener(wl_seat* seat, WaylandBackend* backend);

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
    bool Shown() override { return frameCallback_ == nullptr; }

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
    void Released(wl_buffer* buffer);
    void FrameDone(wl_callback* callback);
    void SeatCapabilities(uint32_t capabilities);
    void Keymap(uint32_t format, int fd, uint32_t size);
    void Key(uint32_t key, uint32_t state);
    void Modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);
    void PointerEntered(uint32_t serial, double x, double y);
    void PointerMoved(double x, double y);
    void PointerButton();

  private:
    // wayland_buffers.cpp
    bool MakeBuffer(Buffer& b);
    bool MakeBuffers();
    void FreeBuffers();
    bool HasBuffers() const;
    bool TakeBlockSize(int size);
    Buffer* BufferForNextFrame();
    void EnlargeIntoCurrent(const RECT& area);
    RECT Blocks(const RECT& area) const;
    void Present();
    // wayland_input.cpp
    void Dispatch(bool readable);
    bool PendingOnConnection();
    void NoteHangUp(short revents);
    void HandleStopSignal();
    [[noreturn]] void ConnectionLost();
    // The overlay ends on input, as a screensaver does.
    void EndOverlay();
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
    // The outputs a toplevel may be shown on (for a layer surface, its
    // one), each with its scale and whether the surface is on it.
    struct OutputSeen {
        wl_output* output;
        uint32_t global;
        int scale;
        bool entered;
    };
    std::vector<OutputSeen> outputs_;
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
    wl_seat* seat_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    wl_surface* surface_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    zwlr_layer_surface_v1* layerSurface_ = nullptr;

    xkb_context* xkb_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* keyState_ = nullptr;

    // The size the compositor asks for (0: ours to choose), and whether a
    // configure has come and been acknowledged.
    int configuredWidth_ = 0;
    int configuredHeight_ = 0;
    bool configured_ = false;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    bool restartQueued_ = false;
    bool stopQueued_ = false;
    bool cursorShown_ = true;
    uint32_t pointerSerial_ = 0;
    // Where the pointer first was on the overlay, once it has been seen.
    bool pointerSeen_ = false;
    double pointerStartX_ = 0;
    double pointerStartY_ = 0;
    bool overlayEnded_ = false;
    // The compositor has closed the connection.
    bool hungUp_ = false;
    // When PollInput last asked the connection, on MonotonicMs().
    uint64_t lastAskedMs_ = 0;

    // The program's window, the only one shown.
    HWND hwnd_ = nullptr;
    // The window's pixels are `blockSize_` device pixels a side; its size in
    // them is the screen's at 1. Above 1 it paints into the shadow, which is
    // of them, and they are enlarged into a buffer.
    int blockSize_ = 1;
    int shadowWidth_ = 0;
    int shadowHeight_ = 0;
    std::vector<uint32_t> shadow_;
    // Two buffers, and a spare made only when the compositor holds both.
    Buffer buffers_[3];
    // The buffer that holds the newest frame whole, committed or not.
    Buffer* current_ = nullptr;
    // Painted since the last commit: what the next commit damages.
    std::vector<RECT> damage_;
    // The commit's damage as the compositor is told it, in device pixels.
    std::vector<RECT> shownDamage_;
    bool damageWhole_ = true;
    // Asked with the last frame shown: done when the compositor wants the
    // next one.
    wl_callback* frameCallback_ = nullptr;
};

}  // namespace wayland
