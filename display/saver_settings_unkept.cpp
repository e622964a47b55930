// The screensaver's settings where there is no Windows registry to keep
// them in: our window systems run orvelix.scr's front only for its tests,
// and every start has the defaults.
#include "display/saver_settings.h"

Settings LoadSaverSettings() {
    return Settings();
}

int ShowSaverSettings(HINSTANCE /*hInstance*/, HWND owner) {
    MessageBoxA(IsWindow(owner) ? owner : nullptr,
                "Orvelix keeps its screensaver settings in the Windows registry, which this "
                "system does not have.",
                "Orvelix", MB_OK | MB_ICONINFORMATION);
    return 0;
}
