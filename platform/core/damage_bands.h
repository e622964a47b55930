// What a window system tells the compositor (or the browser) changed. A
// compositor spends as much on each damaged rectangle as on thousands of
// its pixels, and a frame's changes are rows of tiles a few pixels long, so
// the damage is joined into one rectangle for each band of
// DAMAGE_BAND_ROWS rows, split where the band's areas lie more than
// DAMAGE_JOIN_GAP pixels apart: the pixels between would cost more than
// the rectangle saved (the lenses' two clusters of changes, at a larger
// pixel size above all). The pixels handed over hold the whole frame,
// so showing more of them than changed shows the same picture.
#pragma once

#include <vector>

#include "platform/win32.h"

namespace window_system {

constexpr LONG DAMAGE_BAND_ROWS = 16;
constexpr LONG DAMAGE_JOIN_GAP = 64;

// Makes `areas` (none above row 0) one rectangle for each cluster of the
// areas whose top lies in a band of rows, spanning the cluster, band by
// band and left to right.
void JoinInBands(std::vector<RECT>& areas);

}  // namespace window_system
