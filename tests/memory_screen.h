// The in-memory window system as the tests drive it: one at a time, made by
// MemoryStart, wrapped in a recorder that keeps what the program asked of
// the window system (every window creation with its class, every paint's
// changed rectangles, and on request every SetPixel call).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "display/settings.h"
#include "platform/memory/memory_window_system.h"

struct PixelOperation {
    int x;
    int y;
    COLORREF colour;
    // False when the pixel fell outside the window or the paint region.
    bool drawn;
};

// The SetPixel calls on one device context, from its BeginPaint to its
// EndPaint.
struct PaintRecord {
    HDC hdc;
    std::vector<PixelOperation> pixels;
};

// The class of a window the program asked for: the record as the program
// registered it, with its name.
struct ClassRegistration {
    WNDCLASSEXA record;
    std::string className;
};

// The arguments of one CreateWindowExA call.
using WindowCreationCall = window_system::WindowCreation;

void MemoryStart(const MemoryScreenSettings& settings);
void MemoryStop();
// The window system MemoryStart made.
MemoryWindowSystem& MemoryScreen();

// Runs the whole program, WinMain and all, on the started window system,
// with a fresh set of classes, windows and messages; what the driver
// scheduled stays scheduled. Answers the program's exit code.
int MemoryRunProgram(int showCommand = SW_SHOWDEFAULT);
// The same as a host runs it: again whenever the screen asked for a new
// start, unless `stopped` says the host was told to stop.
int MemoryRunProgramOnEveryScreen(bool (*stopped)() = nullptr);
// The same with a host's settings, as every host runs it: the program given
// them, shown through the adjusted screen where they change the window
// system's answers. The recorder sees what the adjusted screen asks.
int MemoryRunProgramWithSettings(const Settings& settings);

// Every window creation asked of the window system whose class exists, in
// order, whether or not it succeeded; and the class of each, once a class.
const std::vector<WindowCreationCall>& MemoryWindowCreations();
const std::vector<ClassRegistration>& MemoryClassesOfWindows();

const uint32_t* MemoryScreenPixels();
COLORREF MemoryScreenColour(int x, int y);
uint64_t MemoryNowMs();
void MemoryAdvanceClock(uint64_t ms);
void MemoryTypeCharacter(unsigned char character);
void MemoryTypeCharacterAt(uint64_t atMs, unsigned char character);
void MemoryMoveMouse(int x, int y);
void MemoryPressMouseButton(UINT message, int x, int y);
void MemoryDeactivateApplication();
bool MemoryCursorVisible();
const std::vector<MessageBoxShown>& MemoryMessageBoxes();
void MemoryRequestClose(HWND hwnd);
void MemoryExpose(HWND hwnd, const RECT& area);
void MemoryFailNextWindowCreation();
// Called after every paint ends.
void MemorySetPaintObserver(std::function<void()> observer);
void MemorySetIdleHandler(std::function<void()> handler);

// Window rectangles that cover every pixel the last paint wrote, in the
// order the window system handed them over.
const std::vector<RECT>& MemoryLastPaintChanged();

// Keeps a record of every SetPixel call of every paint from now on.
void MemoryRecordPaints(bool record);
const std::vector<PaintRecord>& MemoryPaintRecords();
void MemoryClearPaintRecords();
