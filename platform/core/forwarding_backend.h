// A back end that hands every call to another, written once, so that a
// window system shown through another (the adjusted screen, a test's
// recorder) overrides only the answers it changes.
#pragma once

#include "platform/core/window_system.h"

namespace window_system {

// Holds only a reference to the wrapped back end and passes arguments and results through
// unchanged. A subclass that changes one answer must therefore keep the related calls in step
// itself: if it reports a smaller screen, the windows, surfaces and changed areas still reach
// `inner_` as they were given.
class ForwardingBackend : public Backend {
  public:
    // `inner` must outlive this back end.
    explicit ForwardingBackend(Backend& inner) : inner_(inner) {}

    int ScreenWidth() override { return inner_.ScreenWidth(); }
    int ScreenHeight() override { return inner_.ScreenHeight(); }
    uint64_t NowMs() override { return inner_.NowMs(); }
    uint32_t CalendarSeconds() override { return inner_.CalendarSeconds(); }
    COLORREF DesktopColour() override { return inner_.DesktopColour(); }
    RECT VirtualScreen() override { return inner_.VirtualScreen(); }
    int ScreenScale() override { return inner_.ScreenScale(); }
    uint64_t HostMonitorArea() override { return inner_.HostMonitorArea(); }
    void CursorShown(bool shown) override { inner_.CursorShown(shown); }
    int MessageBox(HWND owner, const char* text, const char* caption, UINT type) override {
        return inner_.MessageBox(owner, text, caption, type);
    }
    // SetTimer stores the period returned here, not the one requested, and works out due times
    // from it.
    UINT TimerPeriod(UINT requestedMs) override { return inner_.TimerPeriod(requestedMs); }
    bool Shown() override { return inner_.Shown(); }
    void ProgramStarting() override { inner_.ProgramStarting(); }
    void PollInput() override { inner_.PollInput(); }
    // GetMessageA takes the deadline from due times measured with NowMs, so a subclass that alters
    // one clock must convert the other.
    void Wait(uint64_t deadlineMs) override { inner_.Wait(deadlineMs); }
    bool CreateNativeWindow(const WindowView& window, const WindowCreation& call,
                            const WNDCLASSEXA& windowClass) override {
        return inner_.CreateNativeWindow(window, call, windowClass);
    }
    void DestroyNativeWindow(const WindowView& window) override {
        inner_.DestroyNativeWindow(window);
    }
    void PlaceNativeWindow(const WindowView& window) override { inner_.PlaceNativeWindow(window); }
    bool EnlargePixels(const WindowView& window, int size) override {
        return inner_.EnlargePixels(window, size);
    }
    Surface SurfaceOf(const WindowView& window) override { return inner_.SurfaceOf(window); }
    // True means the fill is taken over: FillBackground then neither writes the pixels nor records
    // the area as filled.
    bool TakeBackgroundFill(const WindowView& window, const RECT& area, COLORREF colour) override {
        return inner_.TakeBackgroundFill(window, area, colour);
    }
    void PaintEnded(const WindowView& window, const RECT* changed, int count) override {
        inner_.PaintEnded(window, changed, count);
    }

  protected:
    // Lets an override reach the wrapped back end for the part of the work it leaves unchanged.
    Backend& inner() { return inner_; }

  private:
    Backend& inner_;
};

}  // namespace window_system
