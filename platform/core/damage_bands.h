// What a window system tells the compositor (or the browser) changed. A
// compositor spends as much on each damaged rectangle as on thousands of
// its pixels, and a frame's changes are rows of tiles a few pixels long, so
// the damage is joined into one rectangle for each band of
// DAMAGE_BAND_ROWS rows. The pixels handed over hold the whole frame, so
// showing more of them than changed shows the same picture.
#pragma once

#include <vector>

#include "platform/win32.h"

namespace window_system {

constexpr LONG DAMAGE_BAND_ROWS = 16;

// Makes `areas` (none above row 0) one rectangle for the areas whose top
// lies in each band of rows, spanning them all, top to bottom.
void JoinInBands(std::vector<RECT>& areas);

}  // namespace window_system
