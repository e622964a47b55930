// The least a frame of the animation needs, apart from any window system:
// the program's own mapping, each moved image's old pixel cleared and its
// new one written straight into the screen's pixels, and the tile of every
// write marked, one bit a tile, with a bit a row of tiles saying which rows
// hold marks, so that taking them reads only the rows written and sorts
// nothing. The lean X11 and Wayland reference clients and their tests
// share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Tiles of 16 x 1 pixels, as the window systems track theirs, so that the
// reference shows the same areas as the program.
constexpr int LEAN_TILE_WIDTH_SHIFT = 4;
constexpr int LEAN_TILE_HEIGHT_SHIFT = 0;

struct LeanRect {
    int left, top, width, height;
};

struct LeanScreen {
    uint32_t* pixels = nullptr;  // 0x00RRGGBB, `pitch` pixels a row
    ptrdiff_t pitch = 0;
    int width = 0;
    int height = 0;
    int tilesAcross = 0;
    // One bit a tile, `wordsAcross` 64-bit words a row of tiles; one bit a
    // row of tiles, 64 rows a word, for the rows that hold any.
    size_t wordsAcross = 0;
    std::vector<uint64_t> touched;
    std::vector<uint64_t> rowsTouched;
    bool waitingForFirstFrame = true;
};

// The seed the reference clients take: their one argument, else the
// calendar second, as the program's; false for any other arguments.
bool LeanSeedFromArguments(int argc, char** argv, uint32_t& seed);

// The field of `seed` on a `width` x `height` screen whose pixels are at
// `pixels` (cleared by the caller), for the default number of stars.
void LeanStart(LeanScreen& screen, uint32_t* pixels, ptrdiff_t pitch, int width, int height,
               uint32_t seed);
void LeanStop(LeanScreen& screen);

// Draws the frame `elapsed` milliseconds after the first, as the program
// draws it.
void LeanFrame(LeanScreen& screen, uint32_t elapsed);

// The touched tiles as rectangles in rows of tiles, top to bottom and left
// to right within a row (runs of tiles in a row merged), then forgets them.
void LeanTakeTouched(LeanScreen& screen, std::vector<LeanRect>& rows);
