/*
 * Cuts the wanted blocks to the edges of `to`, announces that rectangle through PrepareToOverwrite
 * before any pixel changes, then writes it row by row, reading each needed row of `from` once.
 */
#include "platform/core/blocks.h"

#include <algorithm>
#include <cstddef>

#include "platform/core/unfilled_tiles.h"

namespace window_system {

void ShowAsBlocks(const Surface& from, const RECT& area, int size, const Surface& to) {
    if (from.pixels == nullptr || to.pixels == nullptr) return;
    // The bounds are client pixels of `to`: with size 3, an area from 2 to 5 covers columns 6 to
    // 15.
    const int left = std::max<int>(area.left * size, -to.originX);
    const int right = std::min<int>(area.right * size, to.width - to.originX);
    const int top = std::max<int>(area.top * size, -to.originY);
    const int bottom = std::min<int>(area.bottom * size, to.height - to.originY);
    if (left >= right || top >= bottom) return;
    PrepareToOverwrite(
        to, RECT{left + to.originX, top + to.originY, right + to.originX, bottom + to.originY});
    for (int y = top; y < bottom; ++y) {
        uint32_t* row = to.pixels + static_cast<ptrdiff_t>(y + to.originY) * to.pitch + to.originX;
        // The first screen row of a block is made from the large pixels'
        // row; the others copy it.
        if (y > top && y % size != 0) {
            std::copy(row - to.pitch + left, row - to.pitch + right, row + left);
            continue;
        }
        // Row `top` comes here even in the middle of a block, since the row above it was not
        // written by this call.
        const uint32_t* source = from.pixels +
                                 static_cast<ptrdiff_t>(y / size + from.originY) * from.pitch +
                                 from.originX;
        for (int x = left; x < right; ++x) row[x] = source[x / size];
    }
}

}  // namespace window_system
