// The message queue and its order, timers, and the clocks.
#include <algorithm>
#include <cctype>

#include "platform/core/core_state.h"

namespace window_system {
namespace {

// The lowest slot wins, so windows needing paint are served in order of creation, and one is found
// again until its update region is emptied, as BeginPaint does.
Window* FirstNeedingPaint() {
    for (auto& w : state.windows) {
        if (w->alive && w->view.visible && !IsEmpty(w->update)) return w.get();
    }
    return nullptr;
}

// On equal due times the timer nearer the front wins. The pointer leads into `state.timers`, so it
// holds only until that vector changes.
Timer* EarliestTimer() {
    Timer* earliest = nullptr;
    for (Timer& t : state.timers) {
        if (earliest == nullptr || t.dueMs < earliest->dueMs) earliest = &t;
    }
    return earliest;
}

// Letters share one key code for both cases: 'a' (97) and 'A' (65) both give 65. The case survives
// only in `lastKeyCharacter`.
WPARAM VirtualKeyOf(unsigned char character) {
    if (character == 27) return VK_ESCAPE;
    return static_cast<WPARAM>(std::toupper(character));
}

}  // namespace

// Stamps the message with the back end's clock, so a back end must be installed.
MSG Message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = static_cast<DWORD>(state.backend->NowMs());
    return msg;
}

void QueueCharacter(unsigned char character) {
    state.input.push_back(InputEvent{InputEvent::Character, character, nullptr, 0, 0, 0, false});
}

void QueueClose(HWND hwnd) {
    state.input.push_back(InputEvent{InputEvent::Close, 0, hwnd, 0, 0, 0, false});
}

// Only windows without a parent are asked to close. These are ordinary WM_CLOSE messages, so the
// program's window procedures decide what follows.
void QueueCloseOfEveryWindow() {
    for (const auto& w : state.windows) {
        if (w->alive && w->view.parent == nullptr) QueueClose(w->view.hwnd);
    }
}

void QueueMouse(UINT message, int screenX, int screenY) {
    state.input.push_back(
        InputEvent{InputEvent::Mouse, 0, nullptr, message, screenX, screenY, false});
}

void QueueActivation(bool active) {
    state.input.push_back(InputEvent{InputEvent::Activation, 0, nullptr, 0, 0, 0, active});
}

// A stop overrides a restart: it withdraws one already queued, and `stopping` makes QueueRestart
// refuse later ones.
void QueueStop() {
    if (state.stopping) return;
    state.stopping = true;
    state.restartQueued = false;
    QueueCloseOfEveryWindow();
}

void QueueRestart() {
    if (state.stopping || state.restartQueued) return;
    state.restartQueued = true;
    QueueCloseOfEveryWindow();
}

bool RestartQueued() {
    return state.restartQueued;
}

}  // namespace window_system

using namespace window_system;

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR timerId, UINT periodMs, TIMERPROC timerProc) {
    if (state.backend == nullptr || (hwnd != nullptr && Find(hwnd) == nullptr)) return 0;
    // A timer without a window gets a fresh number in place of the caller's, so it never replaces
    // an existing timer by chance.
    if (hwnd == nullptr) timerId = state.nextThreadTimerId++;
    const UINT period = state.backend->TimerPeriod(
        std::min(std::max(periodMs, USER_TIMER_MINIMUM), USER_TIMER_MAXIMUM));
    const uint64_t due = state.backend->NowMs() + period;
    // Setting a timer that exists replaces its period and callback and starts it anew from now, so
    // each window and id pair has one entry.
    for (Timer& t : state.timers) {
        if (t.hwnd == hwnd && t.id == timerId) {
            t = Timer{hwnd, timerId, period, timerProc, due};
            return timerId;
        }
    }
    state.timers.push_back(Timer{hwnd, timerId, period, timerProc, due});
    return timerId;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR timerId) {
    for (auto t = state.timers.begin(); t != state.timers.end(); ++t) {
        if (t->hwnd == hwnd && t->id == timerId) {
            state.timers.erase(t);
            return TRUE;
        }
    }
    return FALSE;
}

// Each pass looks at posted messages, input, quit, paint and timers in that order and returns the
// first thing found; it waits only when there is nothing to deliver.
BOOL WINAPI GetMessageA(MSG* msg, HWND /*hwnd*/, UINT /*messageFilterMin*/,
                        UINT /*messageFilterMax*/) {
    if (state.backend == nullptr || msg == nullptr) return -1;
    for (;;) {
        state.backend->PollInput();
        // Posted messages go before input so that the WM_CHAR from TranslateMessage arrives ahead
        // of the next key press.
        if (!state.posted.empty()) {
            *msg = state.posted.front();
            state.posted.erase(state.posted.begin());
            return TRUE;
        }
        while (!state.input.empty()) {
            const InputEvent event = state.input.front();
            state.input.erase(state.input.begin());
            const HWND target = event.hwnd != nullptr ? event.hwnd : state.focus;
            const Window* w = Find(target);
            // Input whose window is gone, or that finds no window in focus, is dropped and the
            // next event tried.
            if (w == nullptr) continue;
            switch (event.kind) {
                case InputEvent::Close:
                    *msg = Message(target, WM_CLOSE, 0, 0);
                    break;
                case InputEvent::Character:
                    state.lastKeyCharacter = event.character;
                    *msg = Message(target, WM_KEYDOWN, VirtualKeyOf(event.character), 1);
                    break;
                // With the window at screen (100, 200), a mouse at (90, 250) gives -10 and 50,
                // packed as 0x0032FFF6.
                case InputEvent::Mouse:
                    // Client coordinates, as two signed 16-bit halves.
                    *msg = Message(
                        target, event.message, 0,
                        static_cast<LPARAM>(
                            static_cast<uint16_t>(event.x - w->view.screenX) |
                            static_cast<uint32_t>(static_cast<uint16_t>(event.y - w->view.screenY))
                                << 16));
                    break;
                case InputEvent::Activation:
                    *msg = Message(target, WM_ACTIVATEAPP, event.active ? TRUE : FALSE, 0);
                    break;
            }
            return TRUE;
        }
        // Quit waits until posted messages and input are used up, and clearing the flag reports it
        // once.
        if (state.quitPosted) {
            state.quitPosted = false;
            *msg = Message(nullptr, WM_QUIT, static_cast<WPARAM>(state.quitCode), 0);
            return FALSE;
        }
        // Nothing is taken off a queue here: WM_PAINT comes back on each call until the window's
        // update region is empty.
        if (Window* w = FirstNeedingPaint()) {
            *msg = Message(w->view.hwnd, WM_PAINT, 0, 0);
            return TRUE;
        }
        Timer* next = EarliestTimer();
        const uint64_t now = state.backend->NowMs();
        // A timer that falls due while nothing of the program can be seen
        // waits, with no deadline, until something can.
        if (next != nullptr && next->dueMs <= now && !state.backend->Shown()) {
            state.backend->Wait(NO_DEADLINE);
            continue;
        }
        // For example, due at 100 with a period of 50 and now 230: two whole periods are skipped
        // and the next due time is 100 + 100 + 50 = 250.
        if (next != nullptr && next->dueMs <= now) {
            // A timer keeps to its schedule, its start plus whole periods: one
            // that fell behind fires once and skips the periods it missed.
            next->dueMs += (now - next->dueMs) / next->periodMs * next->periodMs + next->periodMs;
            *msg = Message(next->hwnd, WM_TIMER, next->id, reinterpret_cast<LPARAM>(next->proc));
            return TRUE;
        }
        // Whatever ends the wait, the loop starts over, so new input is delivered ahead of a timer
        // that fell due meanwhile.
        state.backend->Wait(next != nullptr ? next->dueMs : NO_DEADLINE);
    }
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (msg == nullptr || msg->message != WM_KEYDOWN || Find(msg->hwnd) == nullptr) return FALSE;
    // The character comes from `lastKeyCharacter`, since the key message holds only the upper-case
    // code. The call must therefore come before GetMessageA takes another key.
    state.posted.push_back(Message(msg->hwnd, WM_CHAR, state.lastKeyCharacter, 1));
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (msg == nullptr) return 0;
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        // Only a callback of a live timer is called.
        for (const Timer& t : state.timers) {
            if (t.hwnd == msg->hwnd && t.id == msg->wParam &&
                reinterpret_cast<LPARAM>(t.proc) == msg->lParam) {
                t.proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
                // Leaves the loop at once, because the callback may have set or killed timers and
                // so invalidated the iteration.
                return 0;
            }
        }
        return 0;
    }
    // The window is looked up again, as it may have been destroyed since the message was queued.
    Window* w = Find(msg->hwnd);
    return w != nullptr ? w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

BOOL WINAPI PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (state.backend == nullptr || (hwnd != nullptr && Find(hwnd) == nullptr)) return FALSE;
    state.posted.push_back(Message(hwnd, message, wParam, lParam));
    return TRUE;
}

// Only leaves a note for GetMessageA; a second call before the quit is delivered replaces the exit
// code.
void WINAPI PostQuitMessage(int exitCode) {
    state.quitPosted = true;
    state.quitCode = exitCode;
}

// The cast keeps the low 32 bits, so the count returns to 0 after about 49.7 days of the back
// end's clock.
DWORD WINAPI GetTickCount() {
    return state.backend != nullptr ? static_cast<DWORD>(state.backend->NowMs()) : 0;
}

uint32_t CalendarSeconds() {
    return state.backend != nullptr ? state.backend->CalendarSeconds() : 0;
}
