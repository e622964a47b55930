// The icon the X11 window system gives its windows for the window manager
// (_NET_WM_ICON): for each size its width, its height, then its pixels as
// 0xAARRGGBB, row after row. Drawn from the animation at build time; empty
// in a build without the desktop icons.
#pragma once

extern const unsigned long WINDOW_ICON[];
extern const int WINDOW_ICON_LENGTH;
