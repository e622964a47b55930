// The Wayland window system: the connection, the compositor's globals and
// the program's one window as an xdg-shell toplevel, full screen or of the
// size asked for.
#include "platform/wayland/wayland_window_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/exit_codes.h"
#include "platform/posix/clock.h"
#include "platform/posix/display_names.h"
#include "platform/wayland/wayland_backend.h"

namespace wayland {
namespace {

// The least versions that have what is used: wl_surface.damage_buffer
// (compositor 4).
constexpr uint32_t COMPOSITOR_VERSION = 4;
constexpr uint32_t SEAT_VERSION = 5;

WaylandBackend* Of(void* data) {
    return static_cast<WaylandBackend*>(data);
}

const wl_registry_listener REGISTRY_LISTENER = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        Of(data)->Global(registry, name, interface, version);
    },
    [](void* data, wl_registry*, uint32_t name) { Of(data)->OutputRemoved(name); },
};

// The compositor asks now and then whether the client still answers.
const xdg_wm_base_listener WM_BASE_LISTENER = {
    [](void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

const xdg_surface_listener XDG_SURFACE_LISTENER = {
    [](void* data, xdg_surface*, uint32_t serial) { Of(data)->SurfaceConfigured(serial); },
};

const xdg_toplevel_listener TOPLEVEL_LISTENER = {
    [](void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
        Of(data)->Configured(width, height);
    },
    [](void* data, xdg_toplevel*) { Of(data)->CloseAsked(); },
    // Later versions' events: the bounds and the capabilities say nothing
    // this window needs.
    [](void*, xdg_toplevel*, int32_t, int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {},
};

// wl_output's version with the scale event.
constexpr uint32_t SCALED_OUTPUT_VERSION = 2;

const wl_output_listener OUTPUT_LISTENER = {
    [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
       int32_t) {},
    [](void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {},
    [](void*, wl_output*) {},
    [](void* data, wl_output* output, int32_t scale) { Of(data)->OutputScale(output, scale); },
    [](void*, wl_output*, const char*) {},
    [](void*, wl_output*, const char*) {},
};

const wl_surface_listener SURFACE_LISTENER = {
    [](void* data, wl_surface*, wl_output* output) { Of(data)->SurfaceEntered(output, true); },
    [](void* data, wl_surface*, wl_output* output) { Of(data)->SurfaceEntered(output, false); },
};

const zwlr_layer_surface_v1_listener LAYER_SURFACE_LISTENER = {
    [](void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width, uint32_t height) {
        Of(data)->Configured(static_cast<int>(width), static_cast<int>(height));
        Of(data)->SurfaceConfigured(serial);
    },
    // The output went away, or the compositor will not show the surface.
    [](void* data, zwlr_layer_surface_v1*) { Of(data)->CloseAsked(); },
};

// A layer surface on all four edges, of size 0, is the output's size.
constexpr uint32_t ALL_EDGES =
    ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;

}  // namespace

bool Layered(window_system::ScreenRequest::Kind kind) {
    return kind == window_system::ScreenRequest::Kind::BackgroundLayer ||
           kind == window_system::ScreenRequest::Kind::OverlayLayer;
}

WaylandBackend::WaylandBackend(wl_display* display, const window_system::ScreenRequest& request)
    : display_(display),
      kind_(request.kind),
      windowed_(request.kind == window_system::ScreenRequest::Kind::Window),
      overlay_(request.kind == window_system::ScreenRequest::Kind::OverlayLayer),
      outputName_(request.output),
      requestedWidth_(request.width),
      requestedHeight_(request.height) {
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &REGISTRY_LISTENER, this);
    // The globals, then what the outputs say of their scale.
    if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) ConnectionLost();
    if (compositor_ == nullptr || shm_ == nullptr) return;  // unsuitable
    if (Layered(kind_) ? !MakeLayerSurface() : !MakeToplevel(request)) return;
    wl_surface_add_listener(surface_, &SURFACE_LISTENER, this);
    // A layer surface is on its output from the start; a toplevel learns
    // its outputs once shown.
    if (Layered(kind_)) SurfaceEntered(output_, true);
    // The first commit, without a buffer, asks for the first configure.
    wl_surface_commit(surface_);
    while (!configured_)
        if (wl_display_dispatch(display_) < 0) ConnectionLost();
    screenWidth_ = WantedWidth();
    screenHeight_ = WantedHeight();
    frames_.Use(display_, shm_, surface_);
    ready_ = screenWidth_ > 0 && screenHeight_ > 0 && MakeBuffers();
    if (!ready_) failure_ = "orvelix: the Wayland compositor's shared memory could not be had\n";
}

bool WaylandBackend::MakeToplevel(const window_system::ScreenRequest& request) {
    if (wmBase_ == nullptr) return false;  // unsuitable
    surface_ = wl_compositor_create_surface(compositor_);
    xdgSurface_ = xdg_wm_base_get_xdg_surface(wmBase_, surface_);
    xdg_surface_add_listener(xdgSurface_, &XDG_SURFACE_LISTENER, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &TOPLEVEL_LISTENER, this);
    xdg_toplevel_set_title(toplevel_, "Orvelix");
    xdg_toplevel_set_app_id(toplevel_, "orvelix");
    // The screen the program sees is the window's inside: of the size
    // asked until the compositor gives it another (a tiling layout, the
    // user resizing it), or the whole output.
    if (!windowed_) xdg_toplevel_set_fullscreen(toplevel_, nullptr);
    (void)request;
    return true;
}

// The whole output, on its background or overlay layer, not moved aside by
// panels; the overlay takes the keyboard, the background never does.
bool WaylandBackend::MakeLayerSurface() {
    if (layerShell_ == nullptr) {
        failure_ =
            "orvelix: this Wayland compositor has no layer shell (zwlr_layer_shell_v1), which "
            "--layer draws on\n";
        return false;
    }
    if (output_ == nullptr) {
        failure_ = "orvelix: the Wayland compositor's output went away\n";
        return false;
    }
    surface_ = wl_compositor_create_surface(compositor_);
    layerSurface_ = zwlr_layer_shell_v1_get_layer_surface(
        layerShell_, surface_, output_,
        overlay_ ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND,
        "orvelix");
    zwlr_layer_surface_v1_add_listener(layerSurface_, &LAYER_SURFACE_LISTENER, this);
    zwlr_layer_surface_v1_set_anchor(layerSurface_, ALL_EDGES);
    zwlr_layer_surface_v1_set_size(layerSurface_, 0, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(layerSurface_, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layerSurface_, overlay_ ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                                : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    return true;
}

bool WaylandBackend::MakeBuffers() {
    return frames_.Make(screenWidth_, screenHeight_, scale_);
}

WaylandBackend::~WaylandBackend() {
    frames_.Release();
    seat_.Release();
    if (layerSurface_ != nullptr) zwlr_layer_surface_v1_destroy(layerSurface_);
    if (layerShell_ != nullptr) zwlr_layer_shell_v1_destroy(layerShell_);
    outputs_.Release();
    if (toplevel_ != nullptr) xdg_toplevel_destroy(toplevel_);
    if (xdgSurface_ != nullptr) xdg_surface_destroy(xdgSurface_);
    if (surface_ != nullptr) wl_surface_destroy(surface_);
    if (wmBase_ != nullptr) xdg_wm_base_destroy(wmBase_);
    if (shm_ != nullptr) wl_shm_destroy(shm_);
    if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

void WaylandBackend::Global(wl_registry* registry, uint32_t name, const char* interface,
                            uint32_t version) {
    auto bind = [&](const wl_interface* type, uint32_t wanted) {
        return wl_registry_bind(registry, name, type, version < wanted ? version : wanted);
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 &&
        version >= COMPOSITOR_VERSION) {
        compositor_ =
            static_cast<wl_compositor*>(bind(&wl_compositor_interface, COMPOSITOR_VERSION));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        wmBase_ = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(wmBase_, &WM_BASE_LISTENER, this);
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 &&
               version >= LAYER_SHELL_VERSION && Layered(kind_)) {
        layerShell_ = static_cast<zwlr_layer_shell_v1*>(
            bind(&zwlr_layer_shell_v1_interface, LAYER_SHELL_VERSION));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 &&
               (!Layered(kind_) || name == outputName_)) {
        // Every output a toplevel may be shown on, or the layer's one.
        auto* output = static_cast<wl_output*>(bind(&wl_output_interface, SCALED_OUTPUT_VERSION));
        wl_output_add_listener(output, &OUTPUT_LISTENER, this);
        outputs_.Add(output, name);
        if (Layered(kind_)) output_ = output;
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat_.Taken()) {
        seat_.Take(static_cast<wl_seat*>(bind(&wl_seat_interface, SEAT_VERSION)));
    }
}

void WaylandBackend::OutputScale(wl_output* output, int scale) {
    outputs_.SetScale(output, scale);
    TakeScale();
}

void WaylandBackend::SurfaceEntered(wl_output* output, bool entered) {
    outputs_.SetEntered(output, entered);
    TakeScale();
}

// A toplevel's output that goes away takes its scale with it; a layer
// surface's ends the layer (the compositor closes it).
void WaylandBackend::OutputRemoved(uint32_t name) {
    if (outputs_.Remove(name, output_)) TakeScale();
}

// On a surface that has entered no output yet, the scale stays as it was.
void WaylandBackend::TakeScale() {
    const int scale = outputs_.LargestScale();
    if (scale == 0 || scale == scale_) return;
    scale_ = scale;
    RestartIfResized();
}

// A configure of 0 x 0 leaves the size to the client: the one asked.
int WaylandBackend::WantedWidth() const {
    const bool chosen = configuredWidth_ <= 0 || configuredHeight_ <= 0;
    return (chosen ? requestedWidth_ : configuredWidth_) * scale_;
}

int WaylandBackend::WantedHeight() const {
    const bool chosen = configuredWidth_ <= 0 || configuredHeight_ <= 0;
    return (chosen ? requestedHeight_ : configuredHeight_) * scale_;
}

// Once the program has a screen, a screen of another size starts it again
// on the new one, as a new screen size does on Win32.
void WaylandBackend::RestartIfResized() {
    if (screenWidth_ == 0) return;
    if (WantedWidth() == screenWidth_ && WantedHeight() == screenHeight_) return;
    if (!restartQueued_) window_system::QueueRestart();
    restartQueued_ = true;
}

void WaylandBackend::Configured(int width, int height) {
    configuredWidth_ = width;
    configuredHeight_ = height;
}

// A configure is acknowledged at once. A full screen of another size starts
// the program again on it, as a new screen size does on Win32; until then
// nothing is shown, since a full-screen buffer must not outgrow its output.
void WaylandBackend::SurfaceConfigured(uint32_t serial) {
    if (layerSurface_ != nullptr) {
        zwlr_layer_surface_v1_ack_configure(layerSurface_, serial);
    } else {
        xdg_surface_ack_configure(xdgSurface_, serial);
    }
    configured_ = true;
    // The first configure gives the screen its size.
    RestartIfResized();
}

void WaylandBackend::CloseAsked() {
    if (hwnd_ != nullptr) window_system::QueueClose(hwnd_);
}

// The screen takes its new size before the program starts on it.
void WaylandBackend::ProgramStarting() {
    stopQueued_ = false;
    if (!restartQueued_) return;
    restartQueued_ = false;
    screenWidth_ = WantedWidth();
    screenHeight_ = WantedHeight();
    if (!MakeBuffers()) {
        std::fputs("orvelix: the Wayland compositor's shared memory could not be had\n", stderr);
        std::exit(EXIT_FAILED);
    }
}

uint64_t WaylandBackend::NowMs() {
    return MonotonicMs();
}

uint32_t WaylandBackend::CalendarSeconds() {
    return CalendarNow();
}

void WaylandBackend::CursorShown(bool shown) {
    seat_.CursorShown(shown);
}

// The one window the compositor shows is the program's top-level window;
// any other is made but never seen.
bool WaylandBackend::CreateNativeWindow(const WindowView& view,
                                        const window_system::WindowCreation& /*call*/,
                                        const WNDCLASSEXA& /*windowClass*/) {
    if (view.parent != nullptr || hwnd_ != nullptr) return true;
    hwnd_ = view.hwnd;
    // Its pixels are the screen's until it asks for larger ones.
    return frames_.TakeBlockSize(1);
}

// Larger pixels are enlarged on their way into a buffer, which the shadow
// of the screen's pixels they were enlarged into would otherwise take: one
// pass over the screen-sized area instead of two, and no screen-sized
// shadow.
bool WaylandBackend::EnlargePixels(const WindowView& view, int size) {
    if (view.hwnd != hwnd_ || size < 2) return false;
    if (frames_.TakeBlockSize(size)) return true;
    frames_.TakeBlockSize(1);
    return false;
}

// The surface keeps its last frame until the program's next start paints
// over it or the window system ends: unmapped, it would need a new
// configure, which not every compositor sends to a surface mapped before.
void WaylandBackend::DestroyNativeWindow(const WindowView& view) {
    if (view.hwnd != hwnd_) return;
    hwnd_ = nullptr;
    frames_.DamageWhole();
}

void WaylandBackend::PlaceNativeWindow(const WindowView& /*view*/) {}

window_system::Surface WaylandBackend::SurfaceOf(const WindowView& view) {
    if (view.hwnd != hwnd_ || !view.visible) return {};
    const window_system::Surface s = frames_.PaintTarget(view.screenX, view.screenY);
    if (frames_.Made() && s.pixels == nullptr) ConnectionLost();
    return s;
}

void WaylandBackend::PaintEnded(const WindowView& view, const RECT* changed, int count) {
    if (view.hwnd != hwnd_) return;
    if (!frames_.Painted(changed, count, view.screenX, view.screenY, !restartQueued_))
        ConnectionLost();
}

}  // namespace wayland

namespace {

void SayNothing(const char*, va_list) {}

}  // namespace

wl_display* wayland::ConnectToCompositor() {
    wl_log_set_handler_client(SayNothing);
    return wl_display_connect(nullptr);
}

std::unique_ptr<window_system::Backend> MakeWaylandWindowSystem(
    const window_system::ScreenRequest& request, bool& unsuitable) {
    unsuitable = false;
    if (request.kind == window_system::ScreenRequest::Kind::GuestWindow) {
        unsuitable = true;
        return nullptr;
    }
    wl_display* display = wayland::ConnectToCompositor();
    if (display == nullptr) {
        // No compositor at WAYLAND_DISPLAY: another window system may have a display.
        unsuitable = true;
        return nullptr;
    }
    auto backend = std::make_unique<wayland::WaylandBackend>(display, request);
    // The layers are on this window system only: nothing else may do better.
    if (wayland::Layered(request.kind) && !backend->Ready() && *backend->Failure() == '\0') {
        std::fputs("orvelix: the Wayland compositor offers no wl_shm or wl_compositor\n", stderr);
        return nullptr;
    }
    if (backend->Ready()) return backend;
    const char* failure = backend->Failure();
    unsuitable = *failure == '\0';
    if (!unsuitable) std::fputs(failure, stderr);
    return nullptr;
}

namespace {

// Wherever a Wayland compositor is to be used.
bool WaylandWanted() {
    return DisplayWanted("WAYLAND_DISPLAY", "wayland");
}

}  // namespace

const window_system::WindowSystemEntry WAYLAND_ENTRY = {
    "wayland",
    "Wayland",
    WaylandWanted,
    MakeWaylandWindowSystem,
    window_system::SCREEN_OR_WINDOW | window_system::LAYERS,
    WatchWaylandOutputs,
    nullptr,
    false};
