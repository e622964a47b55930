// The Wayland back end's events and input: reading the connection, waiting
// in poll(), keys through xkbcommon, the pointer's cursor, and stop signals.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "platform/exit_codes.h"
#include "platform/posix/clock.h"
#include "platform/posix/stop_signals.h"
#include "platform/wayland/wayland_backend.h"

namespace wayland {
namespace {

WaylandBackend* Of(void* data) {
    return static_cast<WaylandBackend*>(data);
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
    [](void* data, wl_seat*, uint32_t capabilities) { Of(data)->SeatCapabilities(capabilities); },
    [](void*, wl_seat*, const char*) {},
};

// How far the pointer may move on the overlay before it ends, as a
// screensaver allows for a table's tremor.
constexpr double OVERLAY_POINTER_SLACK = 4;
// The longest wait that leaves the connection unwatched: one frame.
constexpr uint64_t UNWATCHED_WAIT_MAX_MS = 50;

}  // namespace

void AddSeatListener(wl_seat* seat, WaylandBackend* backend) {
    wl_seat_add_listener(seat, &SEAT_LISTENER, backend);
}

// A keyboard or a pointer that the seat loses (unplugged, a virtual one
// gone) is let go, and taken anew when the seat has one again: the old
// object would never hear from the new device.
void WaylandBackend::SeatCapabilities(uint32_t capabilities) {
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

void WaylandBackend::Keymap(uint32_t format, int fd, uint32_t size) {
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
void WaylandBackend::Key(uint32_t key, uint32_t state) {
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

void WaylandBackend::Modifiers(uint32_t depressed, uint32_t latched, uint32_t locked,
                               uint32_t group) {
    if (keyState_ != nullptr)
        xkb_state_update_mask(keyState_, depressed, latched, locked, 0, 0, group);
}

void WaylandBackend::PointerEntered(uint32_t serial, double x, double y) {
    pointerSerial_ = serial;
    if (!cursorShown_) wl_pointer_set_cursor(pointer_, serial, nullptr, 0, 0);
    PointerMoved(x, y);
}

// The overlay's pointer: where it first is counts as still, a move beyond
// the slack from there ends it.
void WaylandBackend::PointerMoved(double x, double y) {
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

void WaylandBackend::PointerButton() {
    if (overlay_) EndOverlay();
}

void WaylandBackend::EndOverlay() {
    if (overlayEnded_ || hwnd_ == nullptr) return;
    overlayEnded_ = true;
    window_system::QueueClose(hwnd_);
}

// Reads what the compositor has sent without blocking: the connection is
// asked only when it has something to read, and at most once a millisecond.
void WaylandBackend::PollInput() {
    HandleStopSignal();
    const uint64_t now = MonotonicMs();
    bool readable = false;
    if (now != lastAskedMs_) {
        lastAskedMs_ = now;
        readable = PendingOnConnection();
    }
    Dispatch(readable);
}

void WaylandBackend::Wait(uint64_t deadlineMs) {
    while (wl_display_prepare_read(display_) != 0)
        if (wl_display_dispatch_pending(display_) < 0) ConnectionLost();
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display_);
        ConnectionLost();
    }
    // With a frame on its way and the next due within a frame, the
    // connection is left alone until then: the frame's release and the
    // compositor's call for the next one are read together when the wait
    // ends, one wake-up a frame, and keys wait at most a frame.
    const bool unwatched = frameCallback_ != nullptr && deadlineMs != window_system::NO_DEADLINE &&
                           deadlineMs <= MonotonicMs() + UNWATCHED_WAIT_MAX_MS;
    // A stop not yet handed over is handed over without a wait.
    const Woken woken = WaitForStopOrInput(unwatched ? -1 : wl_display_get_fd(display_), deadlineMs,
                                           StopSignalled() && !stopQueued_);
    NoteHangUp(woken.connection);
    const bool readable = unwatched ? PendingOnConnection() : woken.connection != 0;
    if (readable) {
        if (wl_display_read_events(display_) < 0) ConnectionLost();
    } else {
        wl_display_cancel_read(display_);
    }
    HandleStopSignal();
    lastAskedMs_ = MonotonicMs();
    if (wl_display_dispatch_pending(display_) < 0 || hungUp_) ConnectionLost();
}

bool WaylandBackend::PendingOnConnection() {
    pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
    const bool pending = poll(&fd, 1, 0) > 0;
    if (pending) NoteHangUp(fd.revents);
    return pending;
}

// A compositor gone may have left its last events to read: they are read,
// and then nothing more is sent to it.
void WaylandBackend::NoteHangUp(short revents) {
    if ((revents & (POLLHUP | POLLERR)) != 0) hungUp_ = true;
}

// Hands over what has arrived, reading the connection first when it has
// something.
void WaylandBackend::Dispatch(bool readable) {
    while (wl_display_prepare_read(display_) != 0)
        if (wl_display_dispatch_pending(display_) < 0) ConnectionLost();
    if (readable) {
        if (wl_display_read_events(display_) < 0) ConnectionLost();
    } else {
        wl_display_cancel_read(display_);
    }
    if (wl_display_dispatch_pending(display_) < 0 || hungUp_) ConnectionLost();
}

// A stop signal closes the window, as the compositor's close does.
void WaylandBackend::HandleStopSignal() {
    if (!StopSignalled() || stopQueued_) return;
    stopQueued_ = true;
    window_system::QueueStop();
}

void WaylandBackend::ConnectionLost() {
    // A layer's process leaves the line to the one over all the outputs.
    if (Layered(kind_)) _exit(EXIT_COMPOSITOR_LOST);
    std::fputs("orvelix: the connection to the Wayland compositor was lost\n", stderr);
    _exit(EXIT_FAILED);
}

}  // namespace wayland
