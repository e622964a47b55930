/*
 * Reads the steady and calendar clocks, and turns a deadline on the steady one into a poll
 * timeout.
 */
#include "platform/posix/clock.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>


uint64_t MonotonicMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

uint32_t CalendarNow() {
    return static_cast<uint32_t>(std::time(nullptr));
}

int PollTimeoutUntil(uint64_t deadlineMs) {
    if (deadlineMs == window_system::NO_DEADLINE) return -1;
    const uint64_t now = MonotonicMs();
    // A passed deadline is caught before the unsigned subtraction could wrap; a far one is capped
    // at INT_MAX.
    return deadlineMs <= now ? 0 : static_cast<int>(std::min<uint64_t>(deadlineMs - now, INT_MAX));
}
