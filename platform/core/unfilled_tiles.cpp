#include "platform/core/unfilled_tiles.h"

#include <algorithm>

namespace window_system {
namespace {

constexpr int TILE_WIDTH = 1 << UNFILLED_TILE_SHIFT;

bool Marked(const UnfilledTiles& tiles, int column, int y) {
    const uint64_t word =
        tiles.marks[static_cast<size_t>(y) * tiles.wordsAcross + static_cast<size_t>(column >> 6)];
    return (word >> (column & 63) & 1) != 0;
}

// Calls `visit(column, y)` for every marked tile that `area`, clipped to the
// surface, touches.
template <typename Visit>
void ForEachMarked(const Surface& surface, const RECT& area, Visit visit) {
    const int left = std::max<int>(area.left, 0), top = std::max<int>(area.top, 0);
    const int right = std::min<int>(area.right, surface.width);
    const int bottom = std::min<int>(area.bottom, surface.height);
    if (surface.unfilled == nullptr || left >= right || top >= bottom) return;
    for (int y = top; y < bottom; ++y)
        for (int column = left / TILE_WIDTH; column <= (right - 1) / TILE_WIDTH; ++column)
            if (Marked(*surface.unfilled, column, y)) visit(column, y, left, right);
}

void Fill(const Surface& surface, int column, int y) {
    FillTileUnder(*surface.unfilled, surface.pixels, surface.pitch, surface.width,
                  column * TILE_WIDTH, y);
}

}  // namespace

void FillTileUnder(UnfilledTiles& tiles, uint32_t* pixels, ptrdiff_t pitch, int width, int x,
                   int y) {
    uint64_t& word = tiles.marks[static_cast<size_t>(y) * tiles.wordsAcross +
                                 (static_cast<size_t>(x) >> (UNFILLED_TILE_SHIFT + 6))];
    const uint64_t bit = uint64_t{1} << ((x >> UNFILLED_TILE_SHIFT) & 63);
    if ((word & bit) == 0) return;
    word &= ~bit;
    const int left = x & ~(TILE_WIDTH - 1);
    uint32_t* row = pixels + y * pitch;
    std::fill(row + left, row + std::min(left + TILE_WIDTH, width), tiles.pixel);
}

void UnfilledTiles::MarkAll(int width, int height, uint32_t fill) {
    const size_t across = (static_cast<size_t>(width) + TILE_WIDTH - 1) / TILE_WIDTH;
    wordsAcross = (across + 63) / 64;
    marks.assign(wordsAcross * static_cast<size_t>(height), ~uint64_t{0});
    pixel = fill;
}

void PrepareToOverwrite(const Surface& surface, const RECT& area) {
    ForEachMarked(surface, area, [&](int column, int y, int left, int right) {
        const int tileLeft = column * TILE_WIDTH;
        const int tileRight = std::min(tileLeft + TILE_WIDTH, surface.width);
        if (tileLeft >= left && tileRight <= right) {
            surface.unfilled->marks[static_cast<size_t>(y) * surface.unfilled->wordsAcross +
                                    static_cast<size_t>(column >> 6)] &=
                ~(uint64_t{1} << (column & 63));
        } else {
            Fill(surface, column, y);
        }
    });
}

void FillUnfilled(const Surface& surface, const RECT& area) {
    ForEachMarked(surface, area, [&](int column, int y, int, int) { Fill(surface, column, y); });
}

bool AllUnfilled(const Surface& surface, const RECT& area) {
    const int left = std::max<int>(area.left, 0), top = std::max<int>(area.top, 0);
    const int right = std::min<int>(area.right, surface.width);
    const int bottom = std::min<int>(area.bottom, surface.height);
    if (surface.unfilled == nullptr) return false;
    for (int y = top; y < bottom; ++y)
        for (int column = left / TILE_WIDTH; column < (right + TILE_WIDTH - 1) / TILE_WIDTH;
             ++column)
            if (!Marked(*surface.unfilled, column, y)) return false;
    return true;
}

}  // namespace window_system
