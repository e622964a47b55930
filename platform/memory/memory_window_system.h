// A window system with no display: the primary screen is a framebuffer in
// memory and time is a virtual millisecond clock that moves only when the
// program waits for a message. Tests and the offline renderer drive it
// through the functions below; the program itself sees only the Win32 subset.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/window_system.h"
#include "platform/win32.h"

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

struct PixelOperation {
    int x;
    int y;
    COLORREF colour;
    // False when the pixel fell outside the window or the paint region.
    bool drawn;
};

struct PaintRecord {
    HWND hwnd;
    RECT area;
    std::vector<PixelOperation> pixels;
};

// A registered class: the record as the program filled it, with its name.
struct ClassRegistration {
    WNDCLASSEXA record;
    std::string className;
};

// The arguments of one CreateWindowExA call.
using WindowCreationCall = window_system::WindowCreation;

// Starts a fresh window system: no classes, windows, timers or messages, a
// screen filled with the desktop colour, and the clock at `startMs`.
void MemoryStart(const MemoryScreenSettings& settings);
// Ends it, discarding every window and message.
void MemoryStop();

// Runs the whole program, WinMain and all, on the started window system,
// with a fresh set of classes, windows and messages; what the driver
// scheduled stays scheduled. Answers the program's exit code.
int MemoryRunProgram(int showCommand = SW_SHOWDEFAULT);

// Every class registration and window creation asked of the window system,
// in order, whether or not it succeeded.
const std::vector<ClassRegistration>& MemoryClassRegistrations();
const std::vector<WindowCreationCall>& MemoryWindowCreations();

// The screen: `width` x `height` words of 0x00RRGGBB, row after row.
const uint32_t* MemoryScreenPixels();
COLORREF MemoryScreenColour(int x, int y);

uint64_t MemoryNowMs();
// Moves the virtual clock forward, as if the program had been busy.
void MemoryAdvanceClock(uint64_t ms);

// A character typed now, or when the clock reaches `atMs`.
void MemoryTypeCharacter(unsigned char character);
void MemoryTypeCharacterAt(uint64_t atMs, unsigned char character);
// The mouse moves to, or a button (WM_LBUTTONDOWN and the like) is pressed
// at, a point of the screen.
void MemoryMoveMouse(int x, int y);
void MemoryPressMouseButton(UINT message, int x, int y);
// Another application becomes the active one.
void MemoryDeactivateApplication();
// Whether the program shows the mouse cursor.
bool MemoryCursorVisible();
const std::vector<MessageBoxShown>& MemoryMessageBoxes();

// A close request from outside the program (the window manager's close),
// for `hwnd` or, when it is nullptr, the active window.
void MemoryRequestClose(HWND hwnd);
// Uncovering part of a window, as when a window above it goes away.
void MemoryExpose(HWND hwnd, const RECT& area);

// The next window creation fails, as when the system is out of resources.
void MemoryFailNextWindowCreation();

// Called after every paint ends, for whoever needs to see each frame.
void MemorySetPaintObserver(std::function<void()> observer);
// Called when the program waits with nothing scheduled that would ever wake
// it; it should type, close or schedule something. If it does not, the wait
// can never end and the window system aborts the process.
void MemorySetIdleHandler(std::function<void()> handler);

// How many WM_TIMER messages the program has been handed so far.
uint64_t MemoryTimerMessages();
// Window rectangles that cover every pixel the last paint wrote.
const std::vector<RECT>& MemoryLastPaintChanged();

// Keeps a record of every pixel operation of every paint from now on.
void MemoryRecordPaints(bool record);
const std::vector<PaintRecord>& MemoryPaintRecords();
void MemoryClearPaintRecords();
