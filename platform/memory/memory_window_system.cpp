// The in-memory back end of our window system.
#include "platform/memory/memory_window_system.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// `atMs` is a reading of the virtual clock, not a delay.
struct ScheduledInput {
    uint64_t atMs;
    unsigned char character;
};

// Wait moves the clock to the next thing due, and PollInput then queues the characters whose time
// has come. The driver's functions feed the core's queues directly, and most count as an action
// through Act, which Wait uses to tell whether the idle handler did anything.
class MemoryBackend final : public MemoryWindowSystem {
  public:
    // Negative sizes become 0 before the cast, which would otherwise wrap to a huge size.
    // Multiplying as size_t keeps a large screen from overflowing int.
    explicit MemoryBackend(const MemoryScreenSettings& settings)
        : settings_(settings),
          nowMs_(settings.startMs),
          pixels_(static_cast<size_t>(std::max(settings.width, 0)) *
                      static_cast<size_t>(std::max(settings.height, 0)),
                  window_system::ToPixel(settings.desktopColour)) {}

    int ScreenWidth() override { return settings_.width; }
    int ScreenHeight() override { return settings_.height; }
    uint64_t NowMs() override { return nowMs_; }
    uint32_t CalendarSeconds() override { return settings_.calendarSeconds; }
    COLORREF DesktopColour() override { return settings_.desktopColour; }
    RECT VirtualScreen() override {
        const RECT& v = settings_.virtualScreen;
        if (v.left < v.right && v.top < v.bottom) return v;
        return RECT{0, 0, settings_.width, settings_.height};
    }
    void CursorShown(bool shown) override { cursorVisible_ = shown; }
    // Answers at once without waiting, so the program never blocks here; the driver reads the
    // record later.
    int MessageBox(HWND owner, const char* text, const char* caption, UINT type) override {
        messageBoxes_.push_back(MessageBoxShown{owner, text, caption, type});
        return IDOK;
    }
    UINT TimerPeriod(UINT requestedMs) override {
        return settings_.timerPeriodMs != 0 ? settings_.timerPeriodMs : requestedMs;
    }

    // `scheduled_` is sorted by time, so the loop can stop at the first character that isn't due
    // yet.
    void PollInput() override {
        // Scheduled characters arrive in the order they were typed.
        while (!scheduled_.empty() && scheduled_.front().atMs <= nowMs_) {
            window_system::QueueCharacter(scheduled_.front().character);
            scheduled_.erase(scheduled_.begin());
        }
    }

    // Jumps the clock instead of sleeping. At 1000 with a deadline of 1500 and a character due at
    // 1200, the clock goes to 1200, and the character is left for the next PollInput.
    void Wait(uint64_t deadlineMs) override {
        if (!scheduled_.empty()) deadlineMs = std::min(deadlineMs, scheduled_.front().atMs);
        if (deadlineMs != window_system::NO_DEADLINE) {
            // A deadline already passed must not turn the clock back.
            nowMs_ = std::max(nowMs_, deadlineMs);
            return;
        }
        // No deadline and no scheduled character: only the idle handler can give the program
        // something to do. An unchanged count after it means nothing will, so the process stops
        // rather than hanging.
        const uint64_t actionsBefore = actions_;
        if (idleHandler_) idleHandler_();
        if (actions_ == actionsBefore) {
            std::fputs(
                "in-memory window system: the program waits for a message that can never come\n",
                stderr);
            std::abort();
        }
    }

    bool CreateNativeWindow(const window_system::WindowView&, const window_system::WindowCreation&,
                            const WNDCLASSEXA&) override {
        // The flag works for one creation only and is cleared as it is read.
        const bool fail = failNextCreation_;
        failNextCreation_ = false;
        return !fail;
    }
    void DestroyNativeWindow(const window_system::WindowView&) override {}
    void PlaceNativeWindow(const window_system::WindowView&) override {}

    // A window's pixels are the screen's, at the window's place.
    window_system::Surface SurfaceOf(const window_system::WindowView& window) override {
        return window_system::Surface{pixels_.data(),   settings_.width, settings_.width,
                                      settings_.height, window.screenX,  window.screenY};
    }

    void PaintEnded(const window_system::WindowView&, const RECT* changed, int count) override {
        if (paintObserver_) paintObserver_(changed, count);
    }

    const uint32_t* ScreenPixels() const override { return pixels_.data(); }
    // Row y starts at y times the width: on a 1024-wide screen, (3,2) is word 2051. The point
    // isn't checked, so the caller must keep it on the screen.
    COLORREF ScreenColour(int x, int y) const override {
        return window_system::FromPixel(
            pixels_[static_cast<size_t>(y) * static_cast<size_t>(settings_.width) +
                    static_cast<size_t>(x)]);
    }

    // Only the time moves; characters that fall due meanwhile stay scheduled until PollInput runs.
    void AdvanceClock(uint64_t ms) override {
        Act();
        nowMs_ += ms;
    }
    void TypeCharacter(unsigned char character) override {
        Act();
        window_system::QueueCharacter(character);
    }
    void TypeCharacterAt(uint64_t atMs, unsigned char character) override {
        Act();
        // Finds the first entry strictly later, so characters with equal times keep the order they
        // were typed in: a new one at 200 goes after those already at 200.
        const auto later = std::upper_bound(
            scheduled_.begin(), scheduled_.end(), atMs,
            [](uint64_t at, const ScheduledInput& input) { return at < input.atMs; });
        scheduled_.insert(later, ScheduledInput{atMs, character});
    }
    void MoveMouse(int x, int y) override {
        Act();
        window_system::QueueMouse(WM_MOUSEMOVE, x, y);
    }
    void PressMouseButton(UINT message, int x, int y) override {
        Act();
        window_system::QueueMouse(message, x, y);
    }
    void DeactivateApplication() override {
        Act();
        window_system::QueueActivation(false);
    }
    void RequestClose(HWND hwnd) override {
        Act();
        window_system::QueueClose(hwnd);
    }
    void Expose(HWND hwnd, const RECT& area) override {
        Act();
        window_system::InvalidateFromSystem(hwnd, area, true);
    }
    // Not counted by Act: it gives a waiting program nothing to wake for, so an idle handler that
    // does only this still ends in the abort.
    void FailNextWindowCreation() override { failNextCreation_ = true; }

    bool CursorVisible() const override { return cursorVisible_; }
    const std::vector<MessageBoxShown>& MessageBoxes() const override { return messageBoxes_; }
    void SetPaintObserver(PaintObserver observer) override { paintObserver_ = std::move(observer); }
    void SetIdleHandler(std::function<void()> handler) override {
        idleHandler_ = std::move(handler);
    }

  private:
    // Counts what the driver does to the window system, so that an idle
    // handler that does nothing is noticed.
    void Act() { ++actions_; }

    MemoryScreenSettings settings_;
    uint64_t nowMs_;
    bool cursorVisible_ = true;
    std::vector<MessageBoxShown> messageBoxes_;
    std::vector<uint32_t> pixels_;
    std::vector<ScheduledInput> scheduled_;
    uint64_t actions_ = 0;
    bool failNextCreation_ = false;
    PaintObserver paintObserver_;
    std::function<void()> idleHandler_;
};

}  // namespace

std::unique_ptr<MemoryWindowSystem> MakeMemoryWindowSystem(const MemoryScreenSettings& settings) {
    return std::make_unique<MemoryBackend>(settings);
}
