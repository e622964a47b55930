// Classes, windows and their places, the cursor and message boxes.
#include <algorithm>
#include <cctype>

#include "platform/core/core_state.h"

namespace window_system {

State state;

// Inverted rectangles count as empty too, not just those of zero width or height.
bool IsEmpty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// Rectangles that don't meet give all zeros: (0,0,10,10) and (20,0,30,10) first yield left 20 and
// right 10, which IsEmpty catches.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return IsEmpty(r) ? RECT{0, 0, 0, 0} : r;
}

// Gives the bounding box of both. An empty side is skipped, or its corner coordinates would
// stretch the result.
RECT Union(const RECT& a, const RECT& b) {
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT ClientRect(const Window& w) {
    return RECT{0, 0, w.view.width, w.view.height};
}

// A handle is the window's index in `state.windows` plus one, so handle 1 is slot 0. DestroyWindow
// clears `alive` and leaves the slot in place, so later handles keep their index and a dead one
// finds nothing.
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

// The pending area is one rectangle, so it can grow past what was asked: in a 100x50 client area,
// (0,0,10,10) pending plus (90,40,120,60), clipped to (90,40,100,50), becomes the whole
// (0,0,100,50). A null `area` means the whole client area. An erase request sticks: a later call
// without one doesn't cancel it.
void Invalidate(Window& w, const RECT* area, bool erase) {
    const RECT client = ClientRect(w);
    w.update = Union(w.update, area != nullptr ? Intersect(*area, client) : client);
    if (erase) w.erasePending = true;
}

// Refreshes the ancestors first, then adds the parent's screen place: a child at (10,20) in a
// parent at (100,50) lands at (110,70). A window with no live parent takes its own x and y as
// screen coordinates.
void PlaceOnScreen(Window& w) {
    w.view.screenX = w.view.x;
    w.view.screenY = w.view.y;
    if (Window* parent = Find(w.view.parent)) {
        PlaceOnScreen(*parent);
        w.view.screenX += parent->view.screenX;
        w.view.screenY += parent->view.screenY;
    }
}

namespace {

std::string NameOf(LPCSTR text) {
    if (text == nullptr) return "<null>";
    const UINT_PTR value = reinterpret_cast<UINT_PTR>(text);
    // A value that fits in 16 bits is a number passed as a pointer, so it must not be read as
    // text: 5 becomes "#5".
    if (value >> 16 == 0) return "#" + std::to_string(value);
    return text;
}

// Ignores case. The unsigned char casts matter because std::tolower is undefined for negative
// values other than EOF.
bool SameName(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    // Both strings must end together: "Abc" against "ABCD" stops at 3 with 'D' left over, so they
    // differ.
    return i == a.size() && b[i] == '\0';
}

const WindowClass* FindClass(const char* name) {
    if (name == nullptr) return nullptr;
    for (const WindowClass& c : state.classes) {
        if (SameName(c.name, name)) return &c;
    }
    return nullptr;
}

}  // namespace

void Install(Backend* backend) {
    // Resetting the state drops the previous classes, windows and timers, so the back end has to
    // be set after it.
    state = State{};
    state.backend = backend;
}

void DestroyFromSystem(HWND hwnd) {
    DestroyWindow(hwnd);
}

void InvalidateFromSystem(HWND hwnd, const RECT& area, bool erase) {
    if (Window* w = Find(hwnd)) Invalidate(*w, &area, erase);
}

}  // namespace window_system

using namespace window_system;

// Returns 0 on a refusal, which includes a name already registered in another case.
ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass) {
    if (state.backend == nullptr || windowClass == nullptr ||
        windowClass->cbSize != sizeof(WNDCLASSEXA) || windowClass->lpszClassName == nullptr ||
        windowClass->lpfnWndProc == nullptr || FindClass(windowClass->lpszClassName) != nullptr)
        return 0;
    state.classes.push_back(WindowClass{windowClass->lpszClassName, *windowClass});
    WindowClass& added = state.classes.back();
    added.record.lpszClassName = nullptr;  // the caller's string may not outlive the call
    // The first class gets 0xC000, the second 0xC001.
    return static_cast<ATOM>(0xC000 + state.classes.size() - 1);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
    if (instance == nullptr && cursorName == IDC_ARROW)
        return reinterpret_cast<HCURSOR>(ARROW_CURSOR_HANDLE);
    return nullptr;
}

int WINAPI GetSystemMetrics(int index) {
    if (state.backend == nullptr) return 0;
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
            // The left edge can be negative: from -1280 to 1024 the width is 2304.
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
    // Records the arguments as they came, before sizes are clamped or the parent is dropped, for
    // the back end to see.
    const WindowCreation call{exStyle,
                              NameOf(className),
                              NameOf(windowName),
                              style,
                              x,
                              y,
                              width,
                              height,
                              parent,
                              menu,
                              instance,
                              param};
    const WindowClass* windowClass = FindClass(className);
    const bool child = (style & WS_CHILD) != 0;
    // A child needs a live parent; other windows may name one, but it isn't kept in the view.
    if (windowClass == nullptr || (child && Find(parent) == nullptr)) return nullptr;

    auto w = std::make_unique<Window>();
    // The handle the window will have once it is pushed: with three windows stored it is 4.
    // Nothing may be added to the list between here and the push_back.
    w->view.hwnd = reinterpret_cast<HWND>(static_cast<UINT_PTR>(state.windows.size() + 1));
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
    // On failure the window is freed without taking a slot, so its number goes to the next one
    // created.
    if (!state.backend->CreateNativeWindow(w->view, call, windowClass->record)) return nullptr;

    const HWND hwnd = w->view.hwnd;
    // Stored before WM_CREATE is sent, so that the window procedure can already use the handle.
    state.windows.push_back(std::move(w));
    // Refers to the Window itself, not to the list's slot, so it stays good if the procedure
    // creates more windows and the list grows.
    Window& created = *state.windows.back();
    if (created.view.visible) {
        Invalidate(created, nullptr, true);
        // A new top-level window becomes the active one; a child does not.
        if (!child) state.focus = hwnd;
    }
    // A procedure that answers -1 refuses the window, which then gets WM_DESTROY like any other.
    if (created.proc(hwnd, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    return hwnd;
}

// Returns whether the window was visible before, not whether the call worked. Only a change from
// hidden to shown invalidates the window and moves the focus.
BOOL WINAPI ShowWindow(HWND hwnd, int showCommand) {
    Window* w = Find(hwnd);
    if (w == nullptr) return FALSE;
    const bool wasVisible = w->view.visible;
    w->view.visible = showCommand != SW_HIDE;
    if (w->view.visible && !wasVisible) {
        Invalidate(*w, nullptr, true);
        state.focus = hwnd;
    }
    if (w->view.visible != wasVisible) state.backend->PlaceNativeWindow(w->view);
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    Window* w = Find(hwnd);
    if (w == nullptr) return FALSE;
    // Clamped before the comparison, so a width of -5 on a window already 0 wide is no change.
    width = std::max(width, 0);
    height = std::max(height, 0);
    const bool changed =
        w->view.x != x || w->view.y != y || w->view.width != width || w->view.height != height;
    if (!changed) return TRUE;
    w->view.x = x;
    w->view.y = y;
    w->view.width = width;
    w->view.height = height;
    PlaceOnScreen(*w);
    // Shrinking cuts the pending area to what remains: (0,0,100,100) in a window now 60x40 becomes
    // (0,0,60,40).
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

int WINAPI ShowCursor(BOOL show) {
    // The cursor shows while the count is not negative.
    state.cursorCount += show ? 1 : -1;
    // Hides add up: after two of them it takes two shows to get back to the same count.
    if (state.backend != nullptr) state.backend->CursorShown(state.cursorCount >= 0);
    return state.cursorCount;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (state.backend == nullptr) return 0;
    // An owner that is no longer alive is passed on as none.
    return state.backend->MessageBox(Find(owner) != nullptr ? owner : nullptr,
                                     text != nullptr ? text : "",
                                     caption != nullptr ? caption : "Error", type);
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
    Window* w = Find(hwnd);
    if (w == nullptr) return FALSE;
    // Calls the procedure directly, so the paint is done before this returns. A hidden window or
    // one with nothing pending still counts as success.
    if (w->view.visible && !IsEmpty(w->update)) w->proc(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
    Window* w = Find(hwnd);
    if (w == nullptr || w->destroying) return FALSE;
    // Set before WM_DESTROY, so a procedure that calls DestroyWindow again gets FALSE instead of
    // recursing. The window stays alive during the message and its handle still works there.
    w->destroying = true;
    w->proc(hwnd, WM_DESTROY, 0, 0);
    w->alive = false;
    w->dc.live = false;
    // The device context has the window's number, so this ends a paint still under way on it.
    if (state.painting.hdc == reinterpret_cast<HDC>(hwnd)) state.painting = PixelTarget{};
    state.timers.erase(std::remove_if(state.timers.begin(), state.timers.end(),
                                      [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
                       state.timers.end());
    if (state.focus == hwnd) state.focus = nullptr;
    state.backend->DestroyNativeWindow(w->view);
    // Then its children, which go with it.
    for (size_t i = 0; i < state.windows.size(); ++i) {
        const Window& other = *state.windows[i];
        if (other.alive && other.view.parent == hwnd) DestroyWindow(other.view.hwnd);
    }
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (hwnd == nullptr) {
        // With no window given, the same rectangle is clipped to each live window's own client
        // area.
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
