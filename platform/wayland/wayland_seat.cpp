#include "platform/wayland/wayland_seat.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>

#include "platform/core/window_system.h"

namespace wayland {
namespace {

Seat* Of(void* data) {
    return static_cast<Seat*>(data);
}

const wl_keyboard_listener KEYBOARD_LISTENER = {
    [](void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
        Of(data)->Keymap(format, fd, size);
    },
    [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {},
    [](void*, wl_keyboard*, uint32_t, wl_surface*) {},
    [](void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
        Of(data)->Key(key, state);
    },
    [](void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
       uint32_t group) { Of(data)->Modifiers(depressed, latched, locked, group); },
    [](void*, wl_keyboard*, int32_t, int32_t) {},
};

const wl_pointer_listener POINTER_LISTENER = {
    [](void* data, wl_pointer*, uint32_t serial, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
        Of(data)->PointerEntered(serial, wl_fixed_to_double(x), wl_fixed_to_double(y));
    },
    [](void*, wl_pointer*, uint32_t, wl_surface*) {},
    [](void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
        Of(data)->PointerMoved(wl_fixed_to_double(x), wl_fixed_to_double(y));
    },
    [](void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
        if (state == WL_POINTER_BUTTON_STATE_PRESSED) Of(data)->PointerButton();
    },
    [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {},
    [](void*, wl_pointer*) {},
    [](void*, wl_pointer*, uint32_t) {},
    [](void*, wl_pointer*, uint32_t, uint32_t) {},
    [](void*, wl_pointer*, uint32_t, int32_t) {},
    [](void*, wl_pointer*, uint32_t, int32_t) {},
};

const wl_seat_listener SEAT_LISTENER = {
    [](void* data, wl_seat*, uint32_t capabilities) { Of(data)->Capabilities(capabilities); },
    [](void*, wl_seat*, const char*) {},
};

// How far the pointer may move on the overlay before it ends, as a
// screensaver allows for a table's tremor.
constexpr double OVERLAY_POINTER_SLACK = 4;
}  // namespace

Seat::Seat(const HWND& window, bool overlay)
    : window_(window),
      overlay_(overlay),
      xkb_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)),
      // A screensaver's cover hides the pointer.
      cursorShown_(!overlay) {}

Seat::~Seat() {
    Release();
    if (keyState_ != nullptr) xkb_state_unref(keyState_);
    if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
    if (xkb_ != nullptr) xkb_context_unref(xkb_);
}

void Seat::Release() {
    if (keyboard_ != nullptr) wl_keyboard_destroy(keyboard_);
    if (pointer_ != nullptr) wl_pointer_destroy(pointer_);
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    keyboard_ = nullptr;
    pointer_ = nullptr;
    seat_ = nullptr;
}

void Seat::Take(wl_seat* seat) {
    seat_ = seat;
    wl_seat_add_listener(seat_, &SEAT_LISTENER, this);
}

void Seat::CursorShown(bool shown) {
    cursorShown_ = shown;
    if (pointer_ != nullptr && pointerSerial_ != 0 && !shown)
        wl_pointer_set_cursor(pointer_, pointerSerial_, nullptr, 0, 0);
}

// A keyboard or a pointer that the seat loses (unplugged, a virtual one
// gone) is let go, and taken anew when the seat has one again: the old
// object would never hear from the new device.
void Seat::Capabilities(uint32_t capabilities) {
    const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (keyboard && keyboard_ == nullptr) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &KEYBOARD_LISTENER, this);
    } else if (!keyboard && keyboard_ != nullptr) {
        if (wl_keyboard_get_version(keyboard_) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
            wl_keyboard_release(keyboard_);
        else
            wl_keyboard_destroy(keyboard_);
        keyboard_ = nullptr;
    }
    const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (pointer && pointer_ == nullptr) {
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &POINTER_LISTENER, this);
    } else if (!pointer && pointer_ != nullptr) {
        if (wl_pointer_get_version(pointer_) >= WL_POINTER_RELEASE_SINCE_VERSION)
            wl_pointer_release(pointer_);
        else
            wl_pointer_destroy(pointer_);
        pointer_ = nullptr;
        pointerSerial_ = 0;
    }
}

void Seat::Keymap(uint32_t format, int fd, uint32_t size) {
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && xkb_ != nullptr) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            xkb_keymap* keymap =
                xkb_keymap_new_from_string(xkb_, static_cast<const char*>(text),
                                           XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
            munmap(text, size);
            if (keymap != nullptr) {
                if (keyState_ != nullptr) xkb_state_unref(keyState_);
                if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
                keymap_ = keymap;
                keyState_ = xkb_state_new(keymap_);
            }
        }
    }
    close(fd);
}

// Keys become the characters they type, ASCII only, as WM_CHAR carries
// them. With Alt held a key is a system key, and with the Windows key a
// shortcut, neither of them a character.
void Seat::Key(uint32_t key, uint32_t state) {
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
    // On the overlay every key ends it, with a character or not.
    if (overlay_) return EndOverlay();
    if (keyState_ == nullptr) return;
    if (xkb_state_mod_name_is_active(keyState_, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0 ||
        xkb_state_mod_name_is_active(keyState_, XKB_MOD_NAME_LOGO, XKB_STATE_MODS_EFFECTIVE) > 0)
        return;
    char text[16];
    // Evdev's key numbers are 8 below XKB's.
    const int length = xkb_state_key_get_utf8(keyState_, key + 8, text, sizeof text);
    for (int i = 0; i < length && i < static_cast<int>(sizeof text); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) window_system::QueueCharacter(byte);
    }
}

void Seat::Modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
    if (keyState_ != nullptr)
        xkb_state_update_mask(keyState_, depressed, latched, locked, 0, 0, group);
}

void Seat::PointerEntered(uint32_t serial, double x, double y) {
    pointerSerial_ = serial;
    if (!cursorShown_) wl_pointer_set_cursor(pointer_, serial, nullptr, 0, 0);
    PointerMoved(x, y);
}

// The overlay's pointer: where it first is counts as still, a move beyond
// the slack from there ends it.
void Seat::PointerMoved(double x, double y) {
    if (!overlay_) return;
    if (!pointerSeen_) {
        pointerSeen_ = true;
        pointerStartX_ = x;
        pointerStartY_ = y;
        return;
    }
    if (std::abs(x - pointerStartX_) > OVERLAY_POINTER_SLACK ||
        std::abs(y - pointerStartY_) > OVERLAY_POINTER_SLACK)
        EndOverlay();
}

void Seat::PointerButton() {
    if (overlay_) EndOverlay();
}

void Seat::EndOverlay() {
    if (overlayEnded_ || window_ == nullptr) return;
    overlayEnded_ = true;
    window_system::QueueClose(window_);
}

}  // namespace wayland
