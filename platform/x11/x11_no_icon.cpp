// A build without the desktop icons: the windows have no icon of their own.
#include "platform/x11/x11_icon.h"

const unsigned long WINDOW_ICON[] = {0};
const int WINDOW_ICON_LENGTH = 0;
