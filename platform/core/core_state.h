// The state our window systems share, for the files of this core only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/unfilled_tiles.h"
#include "platform/core/window_system.h"

namespace window_system {

struct WindowClass {
    std::string name;
    WNDCLASSEXA record;
};

// Written pixels are tracked in tiles of client pixels, 16 wide and 1 high:
// where a row starts on a 64-byte boundary, a tile is one cache line of it,
// so that whoever reads the changes (an X server) reads only the lines and
// the pages that were written, not the seven rows beneath each pixel.
constexpr int TILE_WIDTH_SHIFT = 4;
constexpr int TILE_HEIGHT_SHIFT = 0;

struct TileSpan {
    int first;
    int end;
};

struct DeviceContext {
    bool live = false;
    // Client rectangle the paint may write: the update region, clipped to
    // the client area and to the surface.
    RECT drawable{0, 0, 0, 0};
    Surface surface;
    // What the paint wrote: a background fill, and a mark for every tile
    // that single pixels touched, one bit a tile in rows of whole 64-bit
    // words, so that the marks of a large screen take few cache lines (a
    // paint after a sleep finds them out of the cache). Kept between paints
    // so that a paint allocates nothing.
    RECT filled{0, 0, 0, 0};
    int tilesAcross = 0;
    int tilesDown = 0;
    int markWordsAcross = 0;
    std::vector<uint64_t> tileMarked;
    // For each row of tiles, the columns from `first` up to `end` hold all
    // its marks (empty when end <= first), and a bit a row, 64 rows a word,
    // says which rows hold any, so that collecting the marks reads only the
    // rows and the stretches that were written.
    std::vector<TileSpan> rowSpans;
    std::vector<uint64_t> rowsMarked;
    std::vector<RECT> changed;
};

// A live device context's pixels, ready for SetPixel: client (x, y) is
// origin[y * pitch + x], the drawable area is `width` x `height` from
// (left, top), and tile marks start at `tiles`, `markWordsAcross` words a
// row of tiles.
struct PixelTarget {
    HDC hdc = nullptr;
    uint32_t* origin = nullptr;
    ptrdiff_t pitch = 0;
    int left = 0;
    int top = 0;
    unsigned width = 0;
    unsigned height = 0;
    uint64_t* tiles = nullptr;
    ptrdiff_t markWordsAcross = 0;
    TileSpan* rowSpans = nullptr;
    uint64_t* rowsMarked = nullptr;
    // The surface, for the tiles it marks still to be filled, if any.
    Surface surface;
};

struct Window {
    WindowView view;
    WNDPROC proc = nullptr;
    HBRUSH brush = nullptr;
    RECT update{0, 0, 0, 0};
    bool erasePending = false;
    bool alive = true;
    bool destroying = false;
    DeviceContext dc;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT periodMs;
    TIMERPROC proc;
    uint64_t dueMs;
};

struct InputEvent {
    enum Kind { Character, Close, Mouse, Activation } kind;
    unsigned char character;
    HWND hwnd;  // for Close; the others go to the active window
    UINT message;
    int x, y;
    bool active;
};

struct State {
    Backend* backend = nullptr;
    // What the host is to do when the program has ended.
    bool stopping = false;
    bool restartQueued = false;
    std::vector<WindowClass> classes;
    // Never shrinks while a back end is installed: a window's handle is its
    // index plus one, and a destroyed window keeps its slot.
    std::vector<std::unique_ptr<Window>> windows;
    std::vector<Timer> timers;
    // Short queues, oldest first. Vectors, since a deque allocates even when
    // empty, and this state is made before main runs.
    std::vector<MSG> posted;
    std::vector<InputEvent> input;
    bool quitPosted = false;
    int quitCode = 0;
    HWND focus = nullptr;
    unsigned char lastKeyCharacter = 0;
    UINT_PTR nextThreadTimerId = 1;
    int cursorCount = 0;
    // Where SetPixel writes during the paint under way, worked out once by
    // BeginPaint: a paint sets thousands of pixels through one context.
    PixelTarget painting;
};

extern State state;

constexpr UINT_PTR ARROW_CURSOR_HANDLE = 0x10011;

bool IsEmpty(const RECT& r);
RECT Intersect(const RECT& a, const RECT& b);
RECT Union(const RECT& a, const RECT& b);
RECT ClientRect(const Window& w);
// The live window of `hwnd`, or nullptr.
Window* Find(HWND hwnd);
// A window's device context shares its handle's number.
DeviceContext* FindDc(HDC hdc);
void Invalidate(Window& w, const RECT* area, bool erase);
MSG Message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Fills the drawable area of the paint under way in `w` with `colour`.
void FillBackground(Window& w, COLORREF colour);

}  // namespace window_system
