// The in-memory back end of our window system.
#include "platform/memory/memory_window_system.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/core/window_system.h"

namespace {

struct ScheduledInput {
    uint64_t atMs;
    unsigned char character;
};

class MemoryBackend : public window_system::Backend {
  public:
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
    int MessageBox(HWND owner, const char* text, const char* caption, UINT type) override {
        messageBoxes_.push_back(MessageBoxShown{owner, text, caption, type});
        return IDOK;
    }
    UINT TimerPeriod(UINT requestedMs) override {
        return settings_.timerPeriodMs != 0 ? settings_.timerPeriodMs : requestedMs;
    }

    void PollInput() override {
        // Scheduled characters arrive in the order they were typed.
        while (!scheduled_.empty() && scheduled_.front().atMs <= nowMs_) {
            window_system::QueueCharacter(scheduled_.front().character);
            scheduled_.erase(scheduled_.begin());
        }
    }

    void Wait(uint64_t deadlineMs) override {
        if (!scheduled_.empty()) deadlineMs = std::min(deadlineMs, scheduled_.front().atMs);
        if (deadlineMs != window_system::NO_DEADLINE) {
            nowMs_ = std::max(nowMs_, deadlineMs);
            return;
        }
        const uint64_t actionsBefore = actions_;
        if (idleHandler_) idleHandler_();
        if (actions_ == actionsBefore) {
            std::fputs(
                "in-memory window system: the program waits for a message that can never come\n",
                stderr);
            std::abort();
        }
    }

    void ClassRegistered(const WNDCLASSEXA& record) override {
        registrations_.push_back(ClassRegistration{record, record.lpszClassName});
        registrations_.back().record.lpszClassName = nullptr;
    }
    void WindowCreationAsked(const window_system::WindowCreation& c) override {
        creations_.push_back(c);
    }

    bool CreateNativeWindow(const window_system::WindowView&) override {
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

    bool PaintBegun(const window_system::WindowView& window, const RECT& area) override {
        if (recording_) records_.push_back(PaintRecord{window.hwnd, area, {}});
        return recording_;
    }
    void PixelSet(int x, int y, COLORREF colour, bool drawn) override {
        records_.back().pixels.push_back(PixelOperation{x, y, colour, drawn});
    }
    void TimerFired() override { ++timerMessages_; }
    void PaintEnded(const window_system::WindowView&, const RECT* changed, int count) override {
        lastChanged_.assign(changed, changed + count);
        if (paintObserver_) paintObserver_();
    }

    MemoryScreenSettings settings_;
    uint64_t nowMs_;
    bool cursorVisible_ = true;
    std::vector<MessageBoxShown> messageBoxes_;
    std::vector<ClassRegistration> registrations_;
    std::vector<WindowCreationCall> creations_;
    std::vector<uint32_t> pixels_;
    std::vector<ScheduledInput> scheduled_;
    // Counts what the driver does to the window system, so that an idle
    // handler that does nothing is noticed.
    uint64_t actions_ = 0;
    bool failNextCreation_ = false;
    bool recording_ = false;
    std::vector<PaintRecord> records_;
    std::vector<RECT> lastChanged_;
    uint64_t timerMessages_ = 0;
    std::function<void()> paintObserver_;
    std::function<void()> idleHandler_;
};

std::unique_ptr<MemoryBackend> backend;

MemoryBackend& Current() {
    if (!backend) {
        std::fputs("in-memory window system: used before MemoryStart\n", stderr);
        std::abort();
    }
    return *backend;
}

// The backend, for a driver's action that can wake a waiting program.
MemoryBackend& Acting() {
    MemoryBackend& b = Current();
    ++b.actions_;
    return b;
}

}  // namespace

void MemoryStart(const MemoryScreenSettings& settings) {
    window_system::Install(nullptr);
    backend = std::make_unique<MemoryBackend>(settings);
    window_system::Install(backend.get());
}

void MemoryStop() {
    window_system::Install(nullptr);
    backend.reset();
}

int MemoryRunProgram(int showCommand) {
    return window_system::RunProgram(Current(), showCommand);
}

const std::vector<ClassRegistration>& MemoryClassRegistrations() {
    return Current().registrations_;
}

const std::vector<WindowCreationCall>& MemoryWindowCreations() {
    return Current().creations_;
}

const uint32_t* MemoryScreenPixels() {
    return Current().pixels_.data();
}

COLORREF MemoryScreenColour(int x, int y) {
    const MemoryBackend& b = Current();
    return window_system::FromPixel(
        b.pixels_[static_cast<size_t>(y) * static_cast<size_t>(b.settings_.width) +
                  static_cast<size_t>(x)]);
}

uint64_t MemoryNowMs() {
    return Current().nowMs_;
}

void MemoryAdvanceClock(uint64_t ms) {
    Acting().nowMs_ += ms;
}

void MemoryTypeCharacter(unsigned char character) {
    Acting();
    window_system::QueueCharacter(character);
}

void MemoryTypeCharacterAt(uint64_t atMs, unsigned char character) {
    auto& scheduled = Acting().scheduled_;
    const auto later =
        std::upper_bound(scheduled.begin(), scheduled.end(), atMs,
                         [](uint64_t at, const ScheduledInput& input) { return at < input.atMs; });
    scheduled.insert(later, ScheduledInput{atMs, character});
}

void MemoryMoveMouse(int x, int y) {
    Acting();
    window_system::QueueMouse(WM_MOUSEMOVE, x, y);
}

void MemoryPressMouseButton(UINT message, int x, int y) {
    Acting();
    window_system::QueueMouse(message, x, y);
}

void MemoryDeactivateApplication() {
    Acting();
    window_system::QueueActivation(false);
}

bool MemoryCursorVisible() {
    return Current().cursorVisible_;
}

const std::vector<MessageBoxShown>& MemoryMessageBoxes() {
    return Current().messageBoxes_;
}

void MemoryRequestClose(HWND hwnd) {
    Acting();
    window_system::QueueClose(hwnd);
}

void MemoryExpose(HWND hwnd, const RECT& area) {
    Acting();
    window_system::InvalidateFromSystem(hwnd, area, true);
}

void MemoryFailNextWindowCreation() {
    Current().failNextCreation_ = true;
}

void MemorySetPaintObserver(std::function<void()> observer) {
    Current().paintObserver_ = std::move(observer);
}

void MemorySetIdleHandler(std::function<void()> handler) {
    Current().idleHandler_ = std::move(handler);
}

void MemoryRecordPaints(bool record) {
    Current().recording_ = record;
}

const std::vector<PaintRecord>& MemoryPaintRecords() {
    return Current().records_;
}

void MemoryClearPaintRecords() {
    Current().records_.clear();
}

uint64_t MemoryTimerMessages() {
    return Current().timerMessages_;
}

const std::vector<RECT>& MemoryLastPaintChanged() {
    return Current().lastChanged_;
}
