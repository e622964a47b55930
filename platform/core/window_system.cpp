// Win32 USER and GDI behaviour common to our window systems. See
// window_system.h for the split between this file and the back ends.
#include "platform/core/window_system.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace window_system {
namespace {

// `name` is the copy that lookups compare. `record.lpszClassName` is nulled on registration, so
// the class name must be read from here.
struct WindowClass {
    std::string name;
    WNDCLASSEXA record;
};

// Written pixels are tracked in square tiles of client pixels.
constexpr int TILE_SHIFT = 3;

// Each window owns one context and reuses it from paint to paint. `live` is true between
// BeginPaint and EndPaint, and FindDc refuses the handle outside that span.
struct DeviceContext {
    bool live = false;
    // Client rectangle the paint may write: the update region, clipped to
    // the client area and to the surface.
    RECT drawable{0, 0, 0, 0};
    // Asked of the back end afresh at every BeginPaint, so a surface that moved or was resized
    // between paints is picked up.
    Surface surface;
    // The back end's answer from PaintBegun. When true, SetPixel is kept off its fast path so that
    // each pixel can be reported.
    bool reportPixels = false;
    // What the paint wrote: a background fill, and a mark for every tile
    // that single pixels touched. Kept between paints so that a paint
    // allocates nothing.
    RECT filled{0, 0, 0, 0};
    int tilesAcross = 0;
    int tilesDown = 0;
    std::vector<uint8_t> tileMarked;
    std::vector<RECT> changed;
};

// A live device context's pixels, ready for SetPixel: client (x, y) is
// origin[y * pitch + x], the drawable area is `width` x `height` from
// (left, top), and tile marks start at `tiles`.
struct PixelTarget {
    // Null when no plain paint is under way, which sends SetPixel to SetPixelSlowly.
    HDC hdc = nullptr;
    uint32_t* origin = nullptr;
    ptrdiff_t pitch = 0;
    int left = 0;
    int top = 0;
    unsigned width = 0;
    unsigned height = 0;
    // Points into the context's `tileMarked`, so it has to be taken after ResetTiles, which may
    // reallocate that vector.
    uint8_t* tiles = nullptr;
    ptrdiff_t tilesAcross = 0;
};

// Held through a unique_ptr in State, so a Window* stays valid when a window procedure creates
// more windows and the vector grows.
struct Window {
    WindowView view;
    WNDPROC proc = nullptr;
    HBRUSH brush = nullptr;
    // The update region, simplified to one bounding rectangle in client coordinates. Empty means
    // that there is nothing to paint.
    RECT update{0, 0, 0, 0};
    // Remembers that some invalidation asked for an erase. BeginPaint clears it and sends
    // WM_ERASEBKGND.
    bool erasePending = false;
    bool alive = true;
    // Set before WM_DESTROY is sent, while `alive` is still true: the handler can go on using the
    // window, yet a nested DestroyWindow on it returns FALSE.
    bool destroying = false;
    DeviceContext dc;
};

// Identified by `hwnd` and `id` together; `hwnd` is null for a timer that belongs to no window.
// WM_TIMER is not queued: GetMessageA makes it up from `dueMs` when it has nothing better to
// deliver.
struct Timer {
    HWND hwnd;
    UINT_PTR id;
    // The period after clamping and after the back end's TimerPeriod. It must not be zero, since
    // GetMessageA divides by it.
    UINT periodMs;
    TIMERPROC proc;
    uint64_t dueMs;
};

struct InputEvent {
    enum Kind { Character, Close, Mouse, Activation } kind;
    unsigned char character;
    HWND hwnd;  // for Close; the others go to the active window
    UINT message;
    // Screen coordinates. They are made relative to the window when the event is read, because the
    // active window may change or move before then.
    int x, y;
    bool active;
};

struct State {
    Backend* backend = nullptr;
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
    // The character behind the last WM_KEYDOWN handed out. The key code has lost its case, so
    // TranslateMessage takes the character from here.
    unsigned char lastKeyCharacter = 0;
    UINT_PTR nextThreadTimerId = 1;
    int cursorCount = 0;
    // Where SetPixel writes during the paint under way, worked out once by
    // BeginPaint: a paint sets thousands of pixels through one context.
    PixelTarget painting;
};

// Shared by every function below and replaced as a whole by Install. There is no locking, so all
// calls have to come from one thread.
State state;

constexpr UINT_PTR ARROW_CURSOR_HANDLE = 0x10011;

// Rectangles are half-open: `right` and `bottom` lie just outside, so left 10 with right 10 is
// empty and left 10 with right 11 is one pixel wide.
bool IsEmpty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // An empty result is reduced to all zeros, so that loops over it do nothing and no inverted
    // rectangle is stored.
    return IsEmpty(r) ? RECT{0, 0, 0, 0} : r;
}

// The smallest rectangle around both, not an exact region. Empty inputs are skipped, since
// otherwise joining {0,0,0,0} with {50,50,60,60} would stretch to {0,0,60,60}.
RECT Union(const RECT& a, const RECT& b) {
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Sets where the window's client area is on the screen, from its parents'.
void PlaceOnScreen(Window& w);

RECT ClientRect(const Window& w) {
    return RECT{0, 0, w.view.width, w.view.height};
}

// Turns a handle into its window: handle 1 is slot 0. Null, a number past the end and a destroyed
// window all give nullptr. As slots are not reused, a stale handle cannot reach a newer window.
Window* Find(HWND hwnd) {
    const UINT_PTR index = reinterpret_cast<UINT_PTR>(hwnd) - 1;
    if (hwnd == nullptr || index >= state.windows.size()) return nullptr;
    Window* w = state.windows[index].get();
    return w->alive ? w : nullptr;
}

// A window's device context shares its handle's number.
DeviceContext* FindDc(HDC hdc) {
    Window* w = Find(reinterpret_cast<HWND>(hdc));
    return w != nullptr && w->dc.live ? &w->dc : nullptr;
}

std::string NameOf(LPCSTR text) {
    if (text == nullptr) return "<null>";
    const UINT_PTR value = reinterpret_cast<UINT_PTR>(text);
    // A pointer whose value fits in 16 bits is a resource number and must not be read as text: the
    // value 5 becomes "#5".
    if (value >> 16 == 0) return "#" + std::to_string(value);
    return text;
}

// Compares without regard to case. The casts keep characters above 127 from reaching tolower as
// negative values, which it does not accept.
bool SameName(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    // Both strings must end together, or "Main" would match "MainWindow".
    return i == a.size() && b[i] == '\0';
}

// The pointer goes into `state.classes`, so it holds good only until another class is registered.
const WindowClass* FindClass(const char* name) {
    if (name == nullptr) return nullptr;
    for (const WindowClass& c : state.classes) {
        if (SameName(c.name, name)) return &c;
    }
    return nullptr;
}

// Grows the update region by `area`, cut to the client area, or by the whole client area when
// `area` is null. Two far corners, {0,0,10,10} and {90,90,100,100}, leave {0,0,100,100} to paint.
// An erase request sticks until the next BeginPaint.
void Invalidate(Window& w, const RECT* area, bool erase) {
    const RECT client = ClientRect(w);
    w.update = Union(w.update, area != nullptr ? Intersect(*area, client) : client);
    if (erase) w.erasePending = true;
}

void PlaceOnScreen(Window& w) {
    w.view.screenX = w.view.x;
    w.view.screenY = w.view.y;
    // The parent's own position is refreshed first, and so on up the chain; it ends at a top-level
    // window, whose parent is null. A child at (10, 5) in a parent at screen (300, 200) lands on
    // (310, 205).
    if (Window* parent = Find(w.view.parent)) {
        PlaceOnScreen(*parent);
        w.view.screenX += parent->view.screenX;
        w.view.screenY += parent->view.screenY;
    }
}

// Goes in order of creation, so a parent is painted before its children. A hidden window is passed
// over but keeps its update region for when it is shown.
Window* FirstNeedingPaint() {
    for (auto& w : state.windows) {
        if (w->alive && w->view.visible && !IsEmpty(w->update)) return w.get();
    }
    return nullptr;
}

Timer* EarliestTimer() {
    Timer* earliest = nullptr;
    for (Timer& t : state.timers) {
        // The strict comparison lets the timer that stands first in the list win a tie.
        if (earliest == nullptr || t.dueMs < earliest->dueMs) earliest = &t;
    }
    return earliest;
}

// Letters give the code of their capital, as Win32 key codes do: 'a' (97) and 'A' both give 65.
WPARAM VirtualKeyOf(unsigned char character) {
    if (character == 27) return VK_ESCAPE;
    return static_cast<WPARAM>(std::toupper(character));
}

MSG Message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // The message time is the low 32 bits of the clock, the same count that GetTickCount returns.
    // A back end must be installed.
    msg.time = static_cast<DWORD>(state.backend->NowMs());
    return msg;
}

// Fills the drawable area alone, which BeginPaint has already cut to the surface. The fill is
// recorded as one rectangle instead of marking every tile under it.
void FillBackground(Window& w, COLORREF colour) {
    DeviceContext& dc = w.dc;
    const uint32_t pixel = ToPixel(colour);
    const RECT& d = dc.drawable;
    for (LONG y = d.top; y < d.bottom; ++y) {
        uint32_t* row =
            dc.surface.pixels + static_cast<ptrdiff_t>(y + dc.surface.originY) * dc.surface.pitch;
        std::fill(row + d.left + dc.surface.originX, row + d.right + dc.surface.originX, pixel);
    }
    dc.filled = Union(dc.filled, d);
}

// Prepares the tile marks for a paint of a window `width` x `height`.
void ResetTiles(DeviceContext& dc, int width, int height) {
    // Rounds up so that a partial tile at the edge gets a mark of its own: 1024 pixels need 128
    // tiles, 1025 need 129.
    const int across = (width + (1 << TILE_SHIFT) - 1) >> TILE_SHIFT;
    const int down = (height + (1 << TILE_SHIFT) - 1) >> TILE_SHIFT;
    // With an unchanged size the marks are not cleared here, because CollectChanged has already
    // zeroed each one it read at the end of the previous paint.
    if (dc.tilesAcross != across || dc.tilesDown != down) {
        dc.tilesAcross = across;
        dc.tilesDown = down;
        dc.tileMarked.assign(static_cast<size_t>(across) * static_cast<size_t>(down), 0);
    }
    dc.filled = RECT{0, 0, 0, 0};
}

// The written area as rectangles: the fill, then runs of marked tiles along
// each row. Clears the marks. The scan skips unmarked tiles eight at a time,
// so even a large screen costs little next to the pixels themselves.
void CollectChanged(DeviceContext& dc, int width, int height) {
    dc.changed.clear();
    if (!IsEmpty(dc.filled)) dc.changed.push_back(dc.filled);
    const LONG tile = 1 << TILE_SHIFT;
    const RECT client{0, 0, width, height};
    for (int row = 0; row < dc.tilesDown; ++row) {
        uint8_t* marks = dc.tileMarked.data() + static_cast<size_t>(row) * dc.tilesAcross;
        int column = 0;
        while (column < dc.tilesAcross) {
            // Eight marks are tested at once only while eight remain in the row, so the read stays
            // inside it. memcpy is used because `marks + column` need not be aligned for a 64-bit
            // load.
            if (column + 8 <= dc.tilesAcross) {
                uint64_t eight;
                std::memcpy(&eight, marks + column, sizeof eight);
                if (eight == 0) {
                    column += 8;
                    continue;
                }
            }
            if (!marks[column]) {
                ++column;
                continue;
            }
            // A run of neighbouring marks becomes one rectangle. Marks 3 to 5 in row 2 give {24,
            // 16, 48, 24}. The cut to the client area trims the last tile: in a window 20 wide,
            // the third tile ends at 20, not 24.
            const int first = column;
            while (column < dc.tilesAcross && marks[column]) marks[column++] = 0;
            dc.changed.push_back(
                Intersect(RECT{first * tile, row * tile, column * tile, (row + 1) * tile}, client));
        }
    }
}

PixelTarget TargetOf(HDC hdc, DeviceContext& dc) {
    PixelTarget t;
    t.hdc = hdc;
    // `hdc` is set but width and height stay 0, so SetPixel takes its fast path and rejects every
    // pixel without touching the null pointers.
    if (dc.surface.pixels == nullptr || IsEmpty(dc.drawable)) return t;  // draws nothing
    t.pitch = dc.surface.pitch;
    // Folds the surface offset into the pointer once. With pitch 100 and origin (5, 2) it is
    // pixels + 205, and client (3, 1) is then word 308, which is row 3, column 8 of the surface.
    t.origin = dc.surface.pixels + dc.surface.originY * t.pitch + dc.surface.originX;
    t.left = dc.drawable.left;
    t.top = dc.drawable.top;
    t.width = static_cast<unsigned>(dc.drawable.right - dc.drawable.left);
    t.height = static_cast<unsigned>(dc.drawable.bottom - dc.drawable.top);
    t.tiles = dc.tileMarked.data();
    t.tilesAcross = dc.tilesAcross;
    return t;
}

// SetPixel on any context other than the plain paint under way: one whose
// back end hears of every pixel, or none at all.
COLORREF SetPixelSlowly(HDC hdc, int x, int y, COLORREF colour) {
    DeviceContext* dc = FindDc(hdc);
    if (dc == nullptr) return CLR_INVALID;
    const RECT& d = dc->drawable;
    const bool inside = x >= d.left && x < d.right && y >= d.top && y < d.bottom;
    // Reported before the bounds test, so the back end also hears of pixels that are not drawn.
    if (dc->reportPixels) state.backend->PixelSet(x, y, colour, inside);
    if (!inside) return CLR_INVALID;
    const Surface& s = dc->surface;
    s.pixels[static_cast<ptrdiff_t>(y + s.originY) * s.pitch + (x + s.originX)] = ToPixel(colour);
    dc->tileMarked[static_cast<size_t>(y >> TILE_SHIFT) * static_cast<size_t>(dc->tilesAcross) +
                   static_cast<size_t>(x >> TILE_SHIFT)] = 1;
    return colour;
}

}  // namespace

void Install(Backend* backend) {
    // Drops everything at once: no window procedure gets WM_DESTROY and no DestroyNativeWindow is
    // called. Handles count from 1 again, so those of the previous run must not be used any more.
    state = State{};
    state.backend = backend;
}

void QueueCharacter(unsigned char character) {
    state.input.push_back(InputEvent{InputEvent::Character, character, nullptr, 0, 0, 0, false});
}

// A null `hwnd` is taken by GetMessageA as the active window.
void QueueClose(HWND hwnd) {
    state.input.push_back(InputEvent{InputEvent::Close, 0, hwnd, 0, 0, 0, false});
}

void QueueCloseOfEveryWindow() {
    for (const auto& w : state.windows) {
        // Children are left out, since DestroyWindow on their parent takes them along.
        if (w->alive && w->view.parent == nullptr) QueueClose(w->view.hwnd);
    }
}

void QueueMouse(UINT message, int screenX, int screenY) {
    state.input.push_back(
        InputEvent{InputEvent::Mouse, 0, nullptr, message, screenX, screenY, false});
}

void QueueActivation(bool active) {
    state.input.push_back(InputEvent{InputEvent::Activation, 0, nullptr, 0, 0, 0, active});
}

// A report about a window that is already gone, or is being destroyed, has no effect, so the back
// end may report the same loss twice.
void DestroyFromSystem(HWND hwnd) {
    DestroyWindow(hwnd);
}

void InvalidateFromSystem(HWND hwnd, const RECT& area, bool erase) {
    if (Window* w = Find(hwnd)) Invalidate(*w, &area, erase);
}

}  // namespace window_system

using namespace window_system;

// Returns 0 for a record of the wrong size, a missing name or procedure, or a name already taken
// in any mix of case.
ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass) {
    if (state.backend == nullptr || windowClass == nullptr ||
        windowClass->cbSize != sizeof(WNDCLASSEXA) || windowClass->lpszClassName == nullptr ||
        windowClass->lpfnWndProc == nullptr || FindClass(windowClass->lpszClassName) != nullptr)
        return 0;
    state.backend->ClassRegistered(*windowClass);
    state.classes.push_back(WindowClass{windowClass->lpszClassName, *windowClass});
    WindowClass& added = state.classes.back();
    added.record.lpszClassName = nullptr;  // the caller's string may not outlive the call
    // The atom is 0xC000 plus the class's index: the first class gets 0xC000, the second 0xC001.
    return static_cast<ATOM>(0xC000 + state.classes.size() - 1);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
    if (instance == nullptr && cursorName == IDC_ARROW)
        return reinterpret_cast<HCURSOR>(ARROW_CURSOR_HANDLE);
    return nullptr;
}

int WINAPI GetSystemMetrics(int index) {
    if (state.backend == nullptr) return 0;
    // The left and top edges are negative when a monitor stands left of or above the primary one.
    // From -1920 to 1920, the virtual width is 3840.
    const RECT virtualScreen = state.backend->VirtualScreen();
    switch (index) {
        case SM_CXSCREEN:
            return state.backend->ScreenWidth();
        case SM_CYSCREEN:
            return state.backend->ScreenHeight();
        case SM_XVIRTUALSCREEN:
            return virtualScreen.left;
        case SM_YVIRTUALSCREEN:
            return virtualScreen.top;
        case SM_CXVIRTUALSCREEN:
            return virtualScreen.right - virtualScreen.left;
        case SM_CYVIRTUALSCREEN:
            return virtualScreen.bottom - virtualScreen.top;
        default:
            return 0;
    }
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    if (state.backend == nullptr) return nullptr;
    state.backend->WindowCreationAsked(WindowCreation{exStyle, NameOf(className),
                                                      NameOf(windowName), style, x, y, width,
                                                      height, parent, menu, instance, param});
    // Used before WM_CREATE is sent, as that handler may register a class and so move the list.
    const WindowClass* windowClass = FindClass(className);
    const bool child = (style & WS_CHILD) != 0;
    if (windowClass == nullptr || (child && Find(parent) == nullptr)) return nullptr;

    auto w = std::make_unique<Window>();
    // The handle is the slot the window is about to take, so nothing may be added to
    // `state.windows` between here and the push_back.
    w->view.hwnd = reinterpret_cast<HWND>(static_cast<UINT_PTR>(state.windows.size() + 1));
    // A parent given for a window without WS_CHILD is dropped: such a window counts as top-level
    // and its position is in screen coordinates.
    w->view.parent = child ? parent : nullptr;
    w->view.x = x;
    w->view.y = y;
    w->view.width = std::max(width, 0);
    w->view.height = std::max(height, 0);
    w->view.visible = (style & WS_VISIBLE) != 0;
    w->view.style = style;
    w->proc = windowClass->record.lpfnWndProc;
    w->brush = windowClass->record.hbrBackground;
    PlaceOnScreen(*w);
    if (!state.backend->CreateNativeWindow(w->view)) return nullptr;

    const HWND hwnd = w->view.hwnd;
    state.windows.push_back(std::move(w));
    Window& created = *state.windows.back();
    if (created.view.visible) {
        Invalidate(created, nullptr, true);
        // A new top-level window becomes the active one; a child does not.
        if (!child) state.focus = hwnd;
    }
    // The window is already in the list, so the handler can use its handle. An answer of -1
    // refuses the creation: the window then gets WM_DESTROY and its slot stays used.
    if (created.proc(hwnd, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    return hwnd;
}

// The result tells whether the window was visible before, not whether the call succeeded.
BOOL WINAPI ShowWindow(HWND hwnd, int showCommand) {
    Window* w = Find(hwnd);
    if (w == nullptr) return FALSE;
    const bool wasVisible = w->view.visible;
    w->view.visible = showCommand != SW_HIDE;
    if (w->view.visible && !wasVisible) {
        Invalidate(*w, nullptr, true);
        state.focus = hwnd;
    }
    // The back end hears of real changes alone; showing a visible window again costs nothing.
    if (w->view.visible != wasVisible) state.backend->PlaceNativeWindow(w->view);
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    Window* w = Find(hwnd);
    if (w == nullptr) return FALSE;
    width = std::max(width, 0);
    height = std::max(height, 0);
    const bool changed =
        w->view.x != x || w->view.y != y || w->view.width != width || w->view.height != height;
    // An unchanged placement causes no repaint, even when `repaint` is set.
    if (!changed) return TRUE;
    w->view.x = x;
    w->view.y = y;
    w->view.width = width;
    w->view.height = height;
    PlaceOnScreen(*w);
    // After shrinking, the old update region may reach past the new client area.
    w->update = Intersect(w->update, ClientRect(*w));
    state.backend->PlaceNativeWindow(w->view);
    if (repaint) Invalidate(*w, nullptr, true);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) {
    return Find(hwnd) != nullptr ? TRUE : FALSE;
}

BOOL WINAPI GetClientRect(HWND hwnd, RECT* rect) {
    const Window* w = Find(hwnd);
    if (w == nullptr || rect == nullptr) return FALSE;
    *rect = ClientRect(*w);
    return TRUE;
}

// Calls add up: from 0, hiding twice gives -2, and two calls to show are needed before the cursor
// is back.
int WINAPI ShowCursor(BOOL show) {
    // The cursor shows while the count is not negative.
    state.cursorCount += show ? 1 : -1;
    if (state.backend != nullptr) state.backend->CursorShown(state.cursorCount >= 0);
    return state.cursorCount;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (state.backend == nullptr) return 0;
    return state.backend->MessageBox(Find(owner) != nullptr ? owner : nullptr,
                                     text != nullptr ? text : "",
                                     caption != nullptr ? caption : "Error", type);
}

// Calls the window procedure directly, so the paint happens now, ahead of anything in the queues.
// A hidden window or an empty update region is left alone and still gives TRUE.
BOOL WINAPI UpdateWindow(HWND hwnd) {
    Window* w = Find(hwnd);
    if (w == nullptr) return FALSE;
    if (w->view.visible && !IsEmpty(w->update)) w->proc(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

// The order matters. WM_DESTROY goes out while the window and its children still exist; then the
// handle goes dead, its timers and focus are dropped, the native window is released, and the
// children follow by recursion.
BOOL WINAPI DestroyWindow(HWND hwnd) {
    Window* w = Find(hwnd);
    if (w == nullptr || w->destroying) return FALSE;
    w->destroying = true;
    w->proc(hwnd, WM_DESTROY, 0, 0);
    w->alive = false;
    w->dc.live = false;
    // Otherwise SetPixel would go on writing through the dead window's pointers when it is
    // destroyed in the middle of a paint.
    if (state.painting.hdc == reinterpret_cast<HDC>(hwnd)) state.painting = PixelTarget{};
    // Done after WM_DESTROY, so that a timer set by that handler goes too.
    state.timers.erase(std::remove_if(state.timers.begin(), state.timers.end(),
                                      [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
                       state.timers.end());
    if (state.focus == hwnd) state.focus = nullptr;
    state.backend->DestroyNativeWindow(w->view);
    // Then its children, which go with it.
    for (size_t i = 0; i < state.windows.size(); ++i) {
        // An index, with the size read again on each round, because a child's WM_DESTROY may
        // create windows and reallocate the list.
        const Window& other = *state.windows[i];
        if (other.alive && other.view.parent == hwnd) DestroyWindow(other.view.hwnd);
    }
    return TRUE;
}

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR timerId, UINT periodMs, TIMERPROC timerProc) {
    if (state.backend == nullptr || (hwnd != nullptr && Find(hwnd) == nullptr)) return 0;
    // Without a window the caller's id is ignored and a fresh one returned, so such a call adds a
    // timer instead of replacing one. KillTimer needs that returned id.
    if (hwnd == nullptr) timerId = state.nextThreadTimerId++;
    const UINT period = state.backend->TimerPeriod(
        std::min(std::max(periodMs, USER_TIMER_MINIMUM), USER_TIMER_MAXIMUM));
    const uint64_t due = state.backend->NowMs() + period;
    for (Timer& t : state.timers) {
        if (t.hwnd == hwnd && t.id == timerId) {
            // Setting a timer that exists replaces its period and callback and starts its wait
            // again from now.
            t = Timer{hwnd, timerId, period, timerProc, due};
            return timerId;
        }
    }
    state.timers.push_back(Timer{hwnd, timerId, period, timerProc, due});
    return timerId;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR timerId) {
    for (auto t = state.timers.begin(); t != state.timers.end(); ++t) {
        if (t->hwnd == hwnd && t->id == timerId) {
            state.timers.erase(t);
            return TRUE;
        }
    }
    return FALSE;
}

// Delivers the first thing ready, in a fixed order: posted messages, input, quit, paint, timers.
// It blocks in Wait when there is none. Quit thus comes after all queued messages but before
// pending paints. The window and filter arguments are ignored.
BOOL WINAPI GetMessageA(MSG* msg, HWND /*hwnd*/, UINT /*messageFilterMin*/,
                        UINT /*messageFilterMax*/) {
    if (state.backend == nullptr || msg == nullptr) return -1;
    for (;;) {
        state.backend->PollInput();
        if (!state.posted.empty()) {
            *msg = state.posted.front();
            state.posted.erase(state.posted.begin());
            return TRUE;
        }
        while (!state.input.empty()) {
            const InputEvent event = state.input.front();
            state.input.erase(state.input.begin());
            const HWND target = event.hwnd != nullptr ? event.hwnd : state.focus;
            const Window* w = Find(target);
            // Input without a living window to receive it is thrown away, and the next event is
            // tried.
            if (w == nullptr) continue;
            switch (event.kind) {
                case InputEvent::Close:
                    *msg = Message(target, WM_CLOSE, 0, 0);
                    break;
                case InputEvent::Character:
                    state.lastKeyCharacter = event.character;
                    *msg = Message(target, WM_KEYDOWN, VirtualKeyOf(event.character), 1);
                    break;
                // For a window at screen (300, 200), a mouse at (290, 250) is client (-10, 50):
                // the halves are 0xFFF6 and 0x0032, so lParam is 0x0032FFF6.
                case InputEvent::Mouse:
                    // Client coordinates, as two signed 16-bit halves.
                    *msg = Message(
                        target, event.message, 0,
                        static_cast<LPARAM>(
                            static_cast<uint16_t>(event.x - w->view.screenX) |
                            static_cast<uint32_t>(static_cast<uint16_t>(event.y - w->view.screenY))
                                << 16));
                    break;
                case InputEvent::Activation:
                    *msg = Message(target, WM_ACTIVATEAPP, event.active ? TRUE : FALSE, 0);
                    break;
            }
            return TRUE;
        }
        if (state.quitPosted) {
            // Cleared as it is delivered, so a later call to GetMessageA waits for messages again.
            state.quitPosted = false;
            *msg = Message(nullptr, WM_QUIT, static_cast<WPARAM>(state.quitCode), 0);
            return FALSE;
        }
        // The update region is not cleared here; BeginPaint does that. A window procedure that
        // ignores WM_PAINT without calling it gets the message again and again, and timers stay
        // starved.
        if (Window* w = FirstNeedingPaint()) {
            *msg = Message(w->view.hwnd, WM_PAINT, 0, 0);
            return TRUE;
        }
        Timer* next = EarliestTimer();
        const uint64_t now = state.backend->NowMs();
        if (next != nullptr && next->dueMs <= now) {
            // A timer keeps to its schedule, its start plus whole periods: one
            // that fell behind fires once and skips the periods it missed.
            next->dueMs += (now - next->dueMs) / next->periodMs * next->periodMs + next->periodMs;
            state.backend->TimerFired();
            *msg = Message(next->hwnd, WM_TIMER, next->id, reinterpret_cast<LPARAM>(next->proc));
            return TRUE;
        }
        // Whatever ends the wait, the loop starts over and looks at every source again.
        state.backend->Wait(next != nullptr ? next->dueMs : NO_DEADLINE);
    }
}

// Call it before fetching the next key, as one character is remembered. Posted messages go ahead
// of input, so for the keys "ab" the program sees key A, character 'a', key B, character 'b'.
BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (msg == nullptr || msg->message != WM_KEYDOWN || Find(msg->hwnd) == nullptr) return FALSE;
    state.posted.push_back(Message(msg->hwnd, WM_CHAR, state.lastKeyCharacter, 1));
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (msg == nullptr) return 0;
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        // Only a callback of a live timer is called.
        for (const Timer& t : state.timers) {
            // The timer may have been killed or replaced since the message was fetched, and the
            // number in lParam may come from any poster, so it is called only when it matches a
            // timer in the list.
            if (t.hwnd == msg->hwnd && t.id == msg->wParam &&
                reinterpret_cast<LPARAM>(t.proc) == msg->lParam) {
                t.proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
                // Must return at once: the callback may set or kill timers, which invalidates the
                // loop's reference and iterator.
                return 0;
            }
        }
        return 0;
    }
    Window* w = Find(msg->hwnd);
    // A message for no window, or for one destroyed since, is dropped with 0.
    return w != nullptr ? w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

BOOL WINAPI PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (state.backend == nullptr || (hwnd != nullptr && Find(hwnd) == nullptr)) return FALSE;
    state.posted.push_back(Message(hwnd, message, wParam, lParam));
    return TRUE;
}

// Sets a flag instead of queueing a message, so that what is already waiting is delivered first. A
// second call before it is read replaces the exit code.
void WINAPI PostQuitMessage(int exitCode) {
    state.quitPosted = true;
    state.quitCode = exitCode;
}

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    Window* w = Find(hwnd);
    if (w == nullptr) return 0;
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // The empty paint is needed: BeginPaint erases the background and clears the update
            // region, without which GetMessageA would return WM_PAINT forever.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            // Only the system colour brush of the desktop is known here.
            const UINT_PTR brush = reinterpret_cast<UINT_PTR>(w->brush);
            // A class brush may be a system colour's index plus one in place of a real handle. The
            // context must be this window's own and live. Answering 0 leaves the erasing to the
            // program, which sees it as `fErase`.
            if (FindDc(reinterpret_cast<HDC>(wParam)) != &w->dc ||
                brush != static_cast<UINT_PTR>(COLOR_BACKGROUND + 1))
                return 0;
            FillBackground(*w, state.backend->DesktopColour());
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
    // Cleared before any handler runs, so whatever is invalidated during the paint stays pending
    // for the next one.
    w->update = RECT{0, 0, 0, 0};
    w->erasePending = false;

    DeviceContext& dc = w->dc;
    dc.live = true;
    dc.surface = state.backend->SurfaceOf(w->view);
    // The surface's bounds in client coordinates. With originX 300 on a surface 1024 wide, client
    // x may run from -300 up to 724.
    const RECT onSurface{-dc.surface.originX, -dc.surface.originY,
                         dc.surface.width - dc.surface.originX,
                         dc.surface.height - dc.surface.originY};
    dc.drawable = w->view.visible && dc.surface.pixels != nullptr ? Intersect(area, onSurface)
                                                                  : RECT{0, 0, 0, 0};
    ResetTiles(dc, w->view.width, w->view.height);
    dc.reportPixels = state.backend->PaintBegun(w->view, area);

    const HDC hdc = reinterpret_cast<HDC>(hwnd);
    // One paint at a time has the fast path. If another window's paint begins inside this one, it
    // takes the path over, and the outer paint goes on through SetPixelSlowly.
    state.painting = dc.reportPixels ? PixelTarget{} : TargetOf(hdc, dc);
    *paint = PAINTSTRUCT{};
    paint->hdc = hdc;
    paint->rcPaint = area;
    // Comes last, because the handler draws: it needs the live context, the drawable area and the
    // tile marks set up above. `fErase` is true when the handler did not erase.
    if (erase) paint->fErase = w->proc(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
    return hdc;
}

// Goes by the window alone and fails when no paint is under way. The back end is told even when
// nothing was written, with a count of 0.
BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* /*paint*/) {
    Window* w = Find(hwnd);
    if (w == nullptr || !w->dc.live) return FALSE;
    DeviceContext& dc = w->dc;
    dc.live = false;
    if (state.painting.hdc == reinterpret_cast<HDC>(hwnd)) state.painting = PixelTarget{};
    CollectChanged(dc, w->view.width, w->view.height);
    state.backend->PaintEnded(w->view, dc.changed.data(), static_cast<int>(dc.changed.size()));
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    // A null handle invalidates every living window, with `rect` read in each one's own client
    // coordinates.
    if (hwnd == nullptr) {
        for (auto& w : state.windows) {
            if (w->alive) Invalidate(*w, rect, erase != FALSE);
        }
        return TRUE;
    }
    Window* w = Find(hwnd);
    if (w == nullptr) return FALSE;
    Invalidate(*w, rect, erase != FALSE);
    return TRUE;
}

// Wraps to 0 after 2^32 milliseconds, about 49.7 days, so compare ticks by unsigned subtraction.
DWORD WINAPI GetTickCount() {
    return state.backend != nullptr ? static_cast<DWORD>(state.backend->NowMs()) : 0;
}

uint32_t CalendarSeconds() {
    return state.backend != nullptr ? state.backend->CalendarSeconds() : 0;
}

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF colour) {
    const PixelTarget& t = state.painting;
    // The null test is needed as well: with no paint under way `t.hdc` is null too, and a null
    // context would match it.
    if (hdc != t.hdc || hdc == nullptr) return SetPixelSlowly(hdc, x, y, colour);
    // Unsigned, so that one comparison rejects both sides and coordinates
    // far off the window cannot overflow.
    const unsigned column = static_cast<unsigned>(x) - static_cast<unsigned>(t.left);
    const unsigned row = static_cast<unsigned>(y) - static_cast<unsigned>(t.top);
    // With left at 10, x = 9 becomes 4294967295 and fails the test. What passes lies in the
    // drawable area, so x and y are not negative and index both the surface and the tiles.
    if (column >= t.width || row >= t.height) return CLR_INVALID;
    t.origin[y * t.pitch + x] = ToPixel(colour);
    // Marks the 8 x 8 tile around the pixel for CollectChanged: (19, 9) marks column 2 of row 1.
    t.tiles[(y >> TILE_SHIFT) * t.tilesAcross + (x >> TILE_SHIFT)] = 1;
    return colour;
}
