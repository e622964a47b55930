// The program as a Windows screensaver (orvelix.scr): the system starts it
// with /s to run full-screen, /p HWND for the preview inside the settings
// dialog, and /c or nothing for its settings. It wraps the program's own
// window procedure and animation; the plain program does not use it.
#pragma once

#include "platform/exit_codes.h"
#include "platform/win32.h"

enum class SaverMode { Run, Preview, Settings, Bad };

struct SaverCommand {
    SaverMode mode = SaverMode::Bad;
    // The preview's parent, or the settings' owner; nullptr if none.
    HWND window = nullptr;
};

// Reads a command line as Windows passes it: case does not matter, '/' or
// '-', and a window's number after a space or a colon.
SaverCommand ParseSaverCommandLine(const char* commandLine);

// A mouse move of more than this many pixels from where the pointer first
// was ends the screensaver.
constexpr int MOUSE_SLACK = 4;

// Everything orvelix.scr does; its WinMain hands over to this.
int ScreenSaverMain(HINSTANCE hInstance, const char* commandLine, int nCmdShow);

LRESULT CALLBACK SaverWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
