// The numbers of the screensaver's settings dialog and its controls, for
// its resource script and its dialog procedure alike.
#pragma once

#define IDD_SAVER_SETTINGS 100
#define IDC_STARS 101
#define IDC_PERIOD 102
#define IDC_MASS 103
#define IDC_INTERVAL 104
#define IDC_SEED 105
#define IDC_DEFAULTS 106
