// A window system with no display: the primary screen is a framebuffer in
// memory and time is a virtual millisecond clock that moves only when the
// program waits for a message. Whoever makes one drives it through its
// functions below (the offline renderer, tests); the program itself sees
// only the Win32 subset.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/window_system.h"

struct MemoryScreenSettings {
    int width = 1024;
    int height = 768;
    // The system colour behind COLOR_BACKGROUND.
    COLORREF desktopColour = 0;
    // What the calendar clock reads, in whole seconds.
    uint32_t calendarSeconds = 0;
    // The virtual clock's reading at start-up; the tick count is its low 32 bits.
    uint64_t startMs = 0;
    // When not 0, every timer runs at this period, whatever it asked for.
    UINT timerPeriodMs = 0;
    // The rectangle of every monitor together; an empty one means the
    // primary screen alone.
    RECT virtualScreen{0, 0, 0, 0};
};

// A message box the program showed; it was closed with OK at once.
struct MessageBoxShown {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

class MemoryWindowSystem : public window_system::Backend {
  public:
    // The screen: `width` x `height` words of 0x00RRGGBB, row after row.
    virtual const uint32_t* ScreenPixels() const = 0;
    virtual COLORREF ScreenColour(int x, int y) const = 0;

    // Moves the virtual clock forward, as if the program had been busy.
    virtual void AdvanceClock(uint64_t ms) = 0;

    // A character typed now, or when the clock reaches `atMs`.
    virtual void TypeCharacter(unsigned char character) = 0;
    virtual void TypeCharacterAt(uint64_t atMs, unsigned char character) = 0;
    // The mouse moves to, or a button (WM_LBUTTONDOWN and the like) is
    // pressed at, a point of the screen.
    virtual void MoveMouse(int x, int y) = 0;
    virtual void PressMouseButton(UINT message, int x, int y) = 0;
    // Another application becomes the active one.
    virtual void DeactivateApplication() = 0;
    // A close request from outside the program (the window manager's
    // close), for `hwnd` or, when it is nullptr, the active window.
    virtual void RequestClose(HWND hwnd) = 0;
    // Uncovering part of a window, as when a window above it goes away.
    virtual void Expose(HWND hwnd, const RECT& area) = 0;
    // The next window creation fails, as when the system is out of resources.
    virtual void FailNextWindowCreation() = 0;

    // Whether the program shows the mouse cursor.
    virtual bool CursorVisible() const = 0;
    virtual const std::vector<MessageBoxShown>& MessageBoxes() const = 0;

    // Called after every paint ends with the rectangles that cover every
    // pixel it wrote, for whoever needs to see each frame.
    using PaintObserver = std::function<void(const RECT* changed, int count)>;
    virtual void SetPaintObserver(PaintObserver observer) = 0;
    // Called when the program waits with nothing scheduled that would ever
    // wake it; it should type, close or schedule something. If it does not,
    // the wait can never end and the window system aborts the process.
    virtual void SetIdleHandler(std::function<void()> handler) = 0;
};

// A fresh window system: no classes, windows, timers or messages, a screen
// filled with the desktop colour, and the clock at `settings.startMs`.
std::unique_ptr<MemoryWindowSystem> MakeMemoryWindowSystem(const MemoryScreenSettings& settings);
