/*
 * Keeps one bit for each 16 x 1 tile whose colour is still unwritten, and settles those bits as
 * pixels are needed. MarkAll sets them with the colour; afterwards a bit is cleared by Fill, which
 * writes the colour, or by PrepareToOverwrite, which skips the write for a tile about to be
 * covered whole. The area functions clip to the surface first, while FillTileUnder needs a surface
 * with marks and a pixel inside it.
 */
#include "platform/core/unfilled_tiles.h"

#include <algorithm>

namespace window_system {
namespace {

constexpr int TILE_WIDTH = 1 << UNFILLED_TILE_SHIFT;

// Where the mark of the tile at `column` of surface row `y` is.
size_t MarkIndex(const UnfilledTiles& tiles, int column, int y) {
    return static_cast<size_t>(y) * tiles.wordsAcross + static_cast<size_t>(column >> 6);
}

bool Marked(const UnfilledTiles& tiles, int column, int y) {
    return (tiles.marks[MarkIndex(tiles, column, y)] >> (column & 63) & 1) != 0;
}

uint64_t& MarkWord(UnfilledTiles& tiles, int column, int y) {
    return tiles.marks[MarkIndex(tiles, column, y)];
}

// Fills the tile at `column` of surface row `y` if it is marked, and clears
// its mark.
void Fill(const Surface& surface, int column, int y) {
    uint64_t& word = MarkWord(*surface.unfilled, column, y);
    const uint64_t bit = uint64_t{1} << (column & 63);
    if ((word & bit) == 0) return;
    word &= ~bit;
    const int left = column * TILE_WIDTH;
    uint32_t* row = surface.pixels + static_cast<ptrdiff_t>(y) * surface.pitch;
    // The last tile of a row may be cut: at width 1000, column 62 runs from 992 to 1000 only.
    std::fill(row + left, row + std::min(left + TILE_WIDTH, surface.width),
              surface.unfilled->pixel);
}

// `area` clipped to the surface; false when nothing of it is left.
bool Clip(const Surface& surface, const RECT& area, RECT& clipped) {
    clipped = RECT{std::max<LONG>(area.left, 0), std::max<LONG>(area.top, 0),
                   std::min<LONG>(area.right, surface.width),
                   std::min<LONG>(area.bottom, surface.height)};
    return clipped.left < clipped.right && clipped.top < clipped.bottom;
}

// Calls `visit(column, y, left, right)` for every marked tile that `area`,
// clipped to the surface to [left, right) across, touches.
template <typename Visit>
void ForEachMarked(const Surface& surface, const RECT& area, Visit visit) {
    RECT c;
    if (surface.unfilled == nullptr || !Clip(surface, area, c)) return;
    // `right` is exclusive, so the walk ends at the column of right - 1: for 32 that is column 1,
    // not 2.
    const int left = c.left, right = c.right;
    for (int y = c.top; y < c.bottom; ++y)
        for (int column = left / TILE_WIDTH; column <= (right - 1) / TILE_WIDTH; ++column)
            if (Marked(*surface.unfilled, column, y)) visit(column, y, left, right);
}

}  // namespace

void FillTileUnder(const Surface& surface, int x, int y) {
    // Tiles count from the surface's edge, so the origin is added before the shift: client x 6
    // with originX 10 is in column 1.
    Fill(surface, (x + surface.originX) >> UNFILLED_TILE_SHIFT, y + surface.originY);
}

void UnfilledTiles::MarkAll(int width, int height, uint32_t fill) {
    const size_t across = (static_cast<size_t>(width) + TILE_WIDTH - 1) / TILE_WIDTH;
    wordsAcross = (across + 63) / 64;
    // Spare bits are set too: width 1000 has 63 tiles in one word, and bit 63 belongs to none.
    marks.assign(wordsAcross * static_cast<size_t>(height), ~uint64_t{0});
    pixel = fill;
}

void PrepareToOverwrite(const Surface& surface, const RECT& area) {
    ForEachMarked(surface, area, [&](int column, int y, int left, int right) {
        const int tileLeft = column * TILE_WIDTH;
        const int tileRight = std::min(tileLeft + TILE_WIDTH, surface.width);
        // For an area from 8 to 40, tile 1 only loses its mark; tiles 0 and 2 are filled, as their
        // pixels outside the area still need the colour.
        if (tileLeft >= left && tileRight <= right) {
            MarkWord(*surface.unfilled, column, y) &= ~(uint64_t{1} << (column & 63));
        } else {
            Fill(surface, column, y);
        }
    });
}

void FillUnfilled(const Surface& surface, const RECT& area) {
    ForEachMarked(surface, area, [&](int column, int y, int, int) { Fill(surface, column, y); });
}

bool AllUnfilled(const Surface& surface, const RECT& area) {
    RECT c;
    if (surface.unfilled == nullptr) return false;
    // An area wholly off the surface counts as unfilled, but only where marks exist.
    if (!Clip(surface, area, c)) return true;
    for (int y = c.top; y < c.bottom; ++y)
        for (int column = c.left / TILE_WIDTH; column <= (c.right - 1) / TILE_WIDTH; ++column)
            if (!Marked(*surface.unfilled, column, y)) return false;
    return true;
}

}  // namespace window_system
