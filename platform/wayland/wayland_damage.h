// What a commit tells the compositor changed. A compositor spends as much
// on each damaged rectangle as on a few thousand of its pixels, and a
// frame's changes are rows of tiles a few pixels long, so the damage is
// joined into one rectangle for each band of DAMAGE_BAND_ROWS rows. The
// buffer holds the whole frame, so a compositor that shows more of it than
// changed shows the same pixels.
#pragma once

#include <vector>

#include "platform/win32.h"

namespace wayland {

constexpr LONG DAMAGE_BAND_ROWS = 16;

// Makes `areas` (none above row 0) rectangles for the compositor: one for
// the areas whose top lies in each band of rows, spanning them all.
void JoinInBands(std::vector<RECT>& areas);

}  // namespace wayland
