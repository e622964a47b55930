// Painting: update regions turned into device contexts, pixels, the
// background fill, and the changed tiles handed to the back end.
#include <algorithm>
#include <utility>

#include "platform/core/core_state.h"

namespace window_system {
namespace {

// Prepares the tile marks for a paint of a window `width` x `height`.
void ResetTiles(DeviceContext& dc, int width, int height) {
    const int across = (width + (1 << TILE_WIDTH_SHIFT) - 1) >> TILE_WIDTH_SHIFT;
    const int down = (height + (1 << TILE_HEIGHT_SHIFT) - 1) >> TILE_HEIGHT_SHIFT;
    if (dc.tilesAcross != across || dc.tilesDown != down) {
        dc.tilesAcross = across;
        dc.tilesDown = down;
        dc.markWordsAcross = (across + 63) / 64;
        dc.tileMarked.assign(static_cast<size_t>(dc.markWordsAcross) * static_cast<size_t>(down),
                             0);
        dc.rowSpans.assign(static_cast<size_t>(down), TileSpan{across, 0});
        dc.rowsMarked.assign(static_cast<size_t>(down + 63) / 64, 0);
    }
    dc.filled = RECT{0, 0, 0, 0};
}

// Marks the tile of client pixel (x, y) as written.
inline void MarkTile(uint64_t* tiles, TileSpan* rowSpans, uint64_t* rowsMarked,
                     ptrdiff_t markWordsAcross, int x, int y) {
    const int row = y >> TILE_HEIGHT_SHIFT;
    const int column = x >> TILE_WIDTH_SHIFT;
    tiles[row * markWordsAcross + (column >> 6)] |= uint64_t{1} << (column & 63);
    rowsMarked[row >> 6] |= uint64_t{1} << (row & 63);
    TileSpan& span = rowSpans[row];
    span.first = std::min(span.first, column);
    span.end = std::max(span.end, column + 1);
}

// The first column from `column` on, below `end`, whose mark is `set`; `end`
// if there is none.
int NextColumn(const uint64_t* marks, int column, int end, bool set) {
    while (column < end) {
        uint64_t word = marks[column >> 6];
        if (!set) word = ~word;
        word >>= column & 63;
        if (word != 0) return std::min(end, column + __builtin_ctzll(word));
        column = (column | 63) + 1;
    }
    return end;
}

// The written area as rectangles: the fill, then runs of marked tiles along
// each row. Clears the marks. Only the rows that hold marks, and in each the
// stretch that holds them, are read, 64 marks a word, so that a large screen
// costs no more than a small one with the same changes.
void CollectChanged(DeviceContext& dc, int width, int height) {
    dc.changed.clear();
    if (!IsEmpty(dc.filled)) dc.changed.push_back(dc.filled);
    const LONG tileWidth = 1 << TILE_WIDTH_SHIFT, tileHeight = 1 << TILE_HEIGHT_SHIFT;
    const RECT client{0, 0, width, height};
    for (size_t word = 0; word < dc.rowsMarked.size(); ++word) {
        for (uint64_t rows = std::exchange(dc.rowsMarked[word], 0); rows != 0; rows &= rows - 1) {
            const int row = static_cast<int>(word * 64) + __builtin_ctzll(rows);
            TileSpan& span = dc.rowSpans[row];
            uint64_t* marks = dc.tileMarked.data() + static_cast<size_t>(row) * dc.markWordsAcross;
            const int end = span.end;
            for (int column = NextColumn(marks, span.first, end, true); column < end;) {
                const int first = column;
                column = NextColumn(marks, column, end, false);
                dc.changed.push_back(Intersect(RECT{first * tileWidth, row * tileHeight,
                                                    column * tileWidth, (row + 1) * tileHeight},
                                               client));
                column = NextColumn(marks, column, end, true);
            }
            std::fill(marks + (span.first >> 6), marks + ((end - 1) >> 6) + 1, uint64_t{0});
            span = TileSpan{dc.tilesAcross, 0};
        }
    }
}

bool NoTileMarked(const DeviceContext& dc) {
    return std::all_of(dc.rowsMarked.begin(), dc.rowsMarked.end(),
                       [](uint64_t rows) { return rows == 0; });
}

PixelTarget TargetOf(HDC hdc, DeviceContext& dc) {
    PixelTarget t;
    t.hdc = hdc;
    if (dc.surface.pixels == nullptr || IsEmpty(dc.drawable)) return t;  // draws nothing
    t.pitch = dc.surface.pitch;
    t.origin = dc.surface.pixels + dc.surface.originY * t.pitch + dc.surface.originX;
    t.left = dc.drawable.left;
    t.top = dc.drawable.top;
    t.width = static_cast<unsigned>(dc.drawable.right - dc.drawable.left);
    t.height = static_cast<unsigned>(dc.drawable.bottom - dc.drawable.top);
    t.tiles = dc.tileMarked.data();
    t.markWordsAcross = dc.markWordsAcross;
    t.rowSpans = dc.rowSpans.data();
    t.rowsMarked = dc.rowsMarked.data();
    t.surface = dc.surface;
    return t;
}

// SetPixel on any context other than the paint under way, or on none.
COLORREF SetPixelSlowly(HDC hdc, int x, int y, COLORREF colour) {
    DeviceContext* dc = FindDc(hdc);
    if (dc == nullptr) return CLR_INVALID;
    const RECT& d = dc->drawable;
    const bool inside = x >= d.left && x < d.right && y >= d.top && y < d.bottom;
    if (!inside) return CLR_INVALID;
    const Surface& s = dc->surface;
    if (s.unfilled != nullptr) FillTileUnder(s, x, y);
    s.pixels[static_cast<ptrdiff_t>(y + s.originY) * s.pitch + (x + s.originX)] = ToPixel(colour);
    MarkTile(dc->tileMarked.data(), dc->rowSpans.data(), dc->rowsMarked.data(), dc->markWordsAcross,
             x, y);
    return colour;
}

PaintOverlay paintOverlay = nullptr;

// Lays the host's image over the paint about to end, within what the paint
// may write, and marks it written.
void LayOverlay(Window& w) {
    OverlayImage image;
    if (!paintOverlay(w.view, state.backend->NowMs(), image) || image.pixels == nullptr) return;
    DeviceContext& dc = w.dc;
    const RECT area = Intersect(
        RECT{image.x, image.y, image.x + image.width, image.y + image.height}, dc.drawable);
    if (IsEmpty(area)) return;
    const Surface& s = dc.surface;
    for (int y = area.top; y < area.bottom; ++y) {
        const uint32_t* from =
            image.pixels + static_cast<ptrdiff_t>(y - image.y) * image.width - image.x;
        uint32_t* row = s.pixels + static_cast<ptrdiff_t>(y + s.originY) * s.pitch + s.originX;
        for (int x = area.left; x < area.right; ++x) {
            if (s.unfilled != nullptr) FillTileUnder(s, x, y);
            row[x] = from[x];
            MarkTile(dc.tileMarked.data(), dc.rowSpans.data(), dc.rowsMarked.data(),
                     dc.markWordsAcross, x, y);
        }
    }
}

}  // namespace

void SetPaintOverlay(PaintOverlay overlay) {
    paintOverlay = overlay;
}

void FillBackground(Window& w, COLORREF colour) {
    DeviceContext& dc = w.dc;
    const RECT& d = dc.drawable;
    if (IsEmpty(d)) return;
    // The back end may fill for itself only pixels that every write so far
    // has been handed over with.
    if (IsEmpty(dc.filled) && NoTileMarked(dc) &&
        state.backend->TakeBackgroundFill(w.view, d, colour))
        return;
    const Surface& s = dc.surface;
    PrepareToOverwrite(
        s, RECT{d.left + s.originX, d.top + s.originY, d.right + s.originX, d.bottom + s.originY});
    const uint32_t pixel = ToPixel(colour);
    for (LONG y = d.top; y < d.bottom; ++y) {
        uint32_t* row =
            dc.surface.pixels + static_cast<ptrdiff_t>(y + dc.surface.originY) * dc.surface.pitch;
        std::fill(row + d.left + dc.surface.originX, row + d.right + dc.surface.originX, pixel);
    }
    dc.filled = Union(dc.filled, d);
}

}  // namespace window_system

using namespace window_system;

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    Window* w = Find(hwnd);
    if (w == nullptr) return 0;
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            // The brushes known here: the desktop's system colour and the
            // stock black brush.
            const UINT_PTR brush = reinterpret_cast<UINT_PTR>(w->brush);
            const bool desktop = brush == static_cast<UINT_PTR>(COLOR_BACKGROUND + 1);
            const bool black = w->brush == GetStockObject(BLACK_BRUSH);
            if (FindDc(reinterpret_cast<HDC>(wParam)) != &w->dc || !(desktop || black)) return 0;
            FillBackground(*w, desktop ? state.backend->DesktopColour() : RGB(0, 0, 0));
            return 1;
        }
        default:
            return 0;
    }
}

HDC WINAPI BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    Window* w = Find(hwnd);
    if (w == nullptr || paint == nullptr) return nullptr;
    const RECT area = Intersect(w->update, ClientRect(*w));
    const bool erase = w->erasePending;
    w->update = RECT{0, 0, 0, 0};
    w->erasePending = false;

    DeviceContext& dc = w->dc;
    dc.live = true;
    dc.surface = state.backend->SurfaceOf(w->view);
    const RECT onSurface{-dc.surface.originX, -dc.surface.originY,
                         dc.surface.width - dc.surface.originX,
                         dc.surface.height - dc.surface.originY};
    dc.drawable = w->view.visible && dc.surface.pixels != nullptr ? Intersect(area, onSurface)
                                                                  : RECT{0, 0, 0, 0};
    ResetTiles(dc, w->view.width, w->view.height);

    const HDC hdc = reinterpret_cast<HDC>(hwnd);
    state.painting = TargetOf(hdc, dc);
    *paint = PAINTSTRUCT{};
    paint->hdc = hdc;
    paint->rcPaint = area;
    if (erase) paint->fErase = w->proc(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
    return hdc;
}

BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* /*paint*/) {
    Window* w = Find(hwnd);
    if (w == nullptr || !w->dc.live) return FALSE;
    DeviceContext& dc = w->dc;
    dc.live = false;
    if (state.painting.hdc == reinterpret_cast<HDC>(hwnd)) state.painting = PixelTarget{};
    if (paintOverlay != nullptr && w->view.parent == nullptr && dc.surface.pixels != nullptr)
        LayOverlay(*w);
    CollectChanged(dc, w->view.width, w->view.height);
    state.backend->PaintEnded(w->view, dc.changed.data(), static_cast<int>(dc.changed.size()));
    return TRUE;
}

HGDIOBJ WINAPI GetStockObject(int object) {
    // A handle of its own that no system colour number can be.
    static char blackBrush;
    return object == BLACK_BRUSH ? &blackBrush : nullptr;
}

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF colour) {
    const PixelTarget& t = state.painting;
    if (hdc != t.hdc || hdc == nullptr) return SetPixelSlowly(hdc, x, y, colour);
    // Unsigned, so that one comparison rejects both sides and coordinates
    // far off the window cannot overflow.
    const unsigned column = static_cast<unsigned>(x) - static_cast<unsigned>(t.left);
    const unsigned row = static_cast<unsigned>(y) - static_cast<unsigned>(t.top);
    if (column >= t.width || row >= t.height) return CLR_INVALID;
    if (t.surface.unfilled != nullptr) FillTileUnder(t.surface, x, y);
    t.origin[y * t.pitch + x] = ToPixel(colour);
    MarkTile(t.tiles, t.rowSpans, t.rowsMarked, t.markWordsAcross, x, y);
    return colour;
}
