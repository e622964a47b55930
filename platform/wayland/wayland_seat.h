// The Wayland back end's input: the seat's keyboard and pointer, keys as
// the characters they type through xkbcommon, the pointer's cursor, and
// the overlay's end on input. The back end (wayland_backend.h) keeps one,
// as it keeps its frames and its outputs apart.
#pragma once

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>

#include "platform/win32.h"

namespace wayland {

class Seat {
  public:
    // `window` is the back end's window, which input goes to (nullptr:
    // none yet); on the `overlay` every key, button or move ends it.
    Seat(const HWND& window, bool overlay);
    Seat(const Seat&) = delete;
    Seat& operator=(const Seat&) = delete;
    ~Seat();
    // Lets go of the seat and its devices, before the connection closes.
    void Release();

    // The compositor's seat, bound by the back end; at most one.
    void Take(wl_seat* seat);
    bool Taken() const { return seat_ != nullptr; }
    void CursorShown(bool shown);

    // The compositor's events, from the listeners.
    void Capabilities(uint32_t capabilities);
    void Keymap(uint32_t format, int fd, uint32_t size);
    void Key(uint32_t key, uint32_t state);
    void Modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);
    void PointerEntered(uint32_t serial, double x, double y);
    void PointerMoved(double x, double y);
    void PointerButton();

  private:
    void EndOverlay();

    const HWND& window_;
    const bool overlay_;
    wl_seat* seat_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    xkb_context* xkb_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* keyState_ = nullptr;
    bool cursorShown_;
    uint32_t pointerSerial_ = 0;
    // Where the pointer first was on the overlay, once it has been seen.
    bool pointerSeen_ = false;
    double pointerStartX_ = 0;
    double pointerStartY_ = 0;
    bool overlayEnded_ = false;
};

}  // namespace wayland
