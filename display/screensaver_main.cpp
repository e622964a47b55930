// The entry point of orvelix.scr.
#include "display/screensaver.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPSTR lpCmdLine,
                   int nCmdShow) {
    return ScreenSaverMain(hInstance, lpCmdLine, nCmdShow);
}
