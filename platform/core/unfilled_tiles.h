// Tiles of a surface whose pixels are still to be filled: a back end that
// shows a fill of a whole window by other means (the display filling it)
// may leave the fill's pixels unwritten, so that a large screen's memory is
// neither written nor kept for a colour, and mark its tiles instead. Every
// writer of the surface's pixels fills a marked tile before it writes into
// it, and whoever reads them fills the marked tiles it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/window_system.h"

namespace window_system {

// Tiles of 16 x 1 surface pixels: one cache line of a row that starts on a
// 64-byte boundary.
constexpr int UNFILLED_TILE_SHIFT = 4;

struct UnfilledTiles {
    // One bit a tile, `wordsAcross` 64-bit words a row of the surface, set
    // while the tile's pixels are still to become `pixel`.
    std::vector<uint64_t> marks;
    size_t wordsAcross = 0;
    uint32_t pixel = 0;

    // Every tile of a surface `width` x `height` is to become `pixel`.
    void MarkAll(int width, int height, uint32_t fill);
};

// Fills the tile under client pixel (x, y) of `surface` if it is marked,
// and clears its mark. Out of line: only a surface with marks calls it.
void FillTileUnder(const Surface& surface, int x, int y);

// Before every pixel of `area` (surface coordinates) is written: the marks
// of the tiles wholly inside it are cleared, and the tiles it covers in
// part are filled.
void PrepareToOverwrite(const Surface& surface, const RECT& area);

// Fills every marked tile that `area` (surface coordinates) touches.
void FillUnfilled(const Surface& surface, const RECT& area);

// Whether every tile that `area` (surface coordinates) touches is marked.
bool AllUnfilled(const Surface& surface, const RECT& area);

}  // namespace window_system
