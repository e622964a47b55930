// Large pixels shown as blocks of a screen's: each pixel of a surface of
// `size` screen pixels a side becomes a size x size block of a surface of
// screen pixels, the last row and column of blocks cut at its edge.
#pragma once

#include "platform/core/window_system.h"

namespace window_system {

// Shows `area` of `from`, in its client pixels, as blocks within `to`,
// whose client pixels are the screen's: `from`'s client pixel (x, y) covers
// `to`'s from (x * size, y * size).
void ShowAsBlocks(const Surface& from, const RECT& area, int size, const Surface& to);

}  // namespace window_system
