// The Wayland back end's events: reading the connection, waiting in poll(),
// and stop signals.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/exit_codes.h"
#include "platform/posix/clock.h"
#include "platform/posix/stop_signals.h"
#include "platform/wayland/wayland_backend.h"

namespace wayland {
namespace {

// The longest wait that leaves the connection unwatched: one frame.
constexpr uint64_t UNWATCHED_WAIT_MAX_MS = 50;

}  // namespace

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
    const bool unwatched = frames_.FrameAwaited() && deadlineMs != window_system::NO_DEADLINE &&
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
