// The clocks of the desktop window systems, and how long a wait for a
// deadline on them lasts.
#pragma once

#include <cstdint>

namespace window_system {
// A wait's deadline that never comes: the wait lasts until input.
constexpr uint64_t NO_DEADLINE = UINT64_MAX;
}  // namespace window_system

// The monotonic clock counts from the system's start, as the tick count does.
uint64_t MonotonicMs();
// The calendar clock in whole seconds, as 32 bits.
uint32_t CalendarNow();
// poll()'s timeout for a wait until `deadlineMs` on MonotonicMs():
// -1 for window_system::NO_DEADLINE, 0 once it has passed. It lasts until
// the due time exactly, so a wait that ends early waits again.
int PollTimeoutUntil(uint64_t deadlineMs);
