// The X11 back end's one class, for the files of this folder: the
// connection and the screen (x11_window_system.cpp), windows and their
// window-manager hints (x11_windows.cpp), images and how a paint reaches
// the screen (x11_images.cpp), and events and input (x11_events.cpp).
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <chrono>
#include <vector>

#include "platform/core/screen_request.h"
#include "platform/core/unfilled_tiles.h"
#include "platform/core/window_system.h"

namespace x11 {

using window_system::WindowView;

// A window can be destroyed from outside at any moment; until its
// DestroyNotify arrives, requests about it fail. Those errors are expected.
extern bool anXWindowWasLost;

// Around XShmAttach and its sync: an error meanwhile means that the server
// refused the segment, as one on another machine does. EndAttaching
// answers whether it took it.
void BeginAttaching();
bool EndAttaching();

// Whether pixels of this visual and depth are our 0x00RRGGBB words as they
// are (depth 24, or 32 with the top byte as alpha).
bool VisualTakesOurPixels(Display* display, const Visual* visual, int depth);

// The primary monitor of the X screen, and the monitor that holds the
// point (x, y) of its root window (the primary one where none does).
RECT PrimaryMonitor(Display* display, int screen);
RECT MonitorAt(Display* display, int screen, int x, int y);

// A window's pixels: an image the server reads from shared memory when it
// can, or one sent over the connection when it cannot (a remote display).
// The image keeps the address of its segment's record, which therefore
// stays where it is while the image is copied around.
struct Pixels {
    XImage* image = nullptr;
    XShmSegmentInfo* segment = nullptr;
    // Every pixel still 0, as made, until a paint hands over a change or
    // a fill marks its tiles.
    bool blank = false;
    // After a fill of the whole window in a colour, which the server drew:
    // the tiles whose pixels do not hold it yet. Kept by address, as the
    // segment's record is.
    window_system::UnfilledTiles* unfilled = nullptr;
};

struct NativeWindow {
    HWND hwnd = nullptr;
    Window window = 0;
    // The guest window is not ours to destroy.
    bool borrowed = false;
    // Destroyed from outside: nothing may be drawn into it any more.
    bool gone = false;
    // What the server says of whether it can be seen: mapped, not wholly
    // covered by other windows, not minimised by the window manager.
    bool mapped = false;
    bool fullyObscured = false;
    bool minimised = false;
    Pixels pixels;
};

class X11Backend : public window_system::Backend {
  public:
    X11Backend(Display* display, const window_system::ScreenRequest& request);
    ~X11Backend() override;

    // Whether the screen it was asked for is there (a guest window may not be).
    bool Ready() const { return ready_; }

    int ScreenWidth() override { return screenWidth_; }
    int ScreenHeight() override { return screenHeight_; }
    uint64_t HostMonitorArea() override { return hostMonitorArea_; }
    uint64_t NowMs() override;
    uint32_t CalendarSeconds() override;
    // Black, as most desktops behind a full-screen animation are.
    COLORREF DesktopColour() override { return 0; }
    void CursorShown(bool shown) override;
    // Each run of the program hears of a stop signal afresh.
    void ProgramStarting() override { stopQueued_ = false; }

    void PollInput() override;
    void Wait(uint64_t deadlineMs) override;
    bool Shown() override;

    bool CreateNativeWindow(const WindowView& view, const window_system::WindowCreation& call,
                            const WNDCLASSEXA& windowClass) override;
    void DestroyNativeWindow(const WindowView& view) override;
    void PlaceNativeWindow(const WindowView& view) override;
    window_system::Surface SurfaceOf(const WindowView& view) override;
    bool TakeBackgroundFill(const WindowView& view, const RECT& area, COLORREF colour) override;
    void PaintEnded(const WindowView& view, const RECT* changed, int count) override;

  private:
    // x11_windows.cpp
    bool AdoptGuestWindow(unsigned long id);
    bool CoversScreen(const WindowView& view) const;
    Window MakeWindow(const WindowView& view);
    void SetWindowManagerHints(Window window, const WindowView& view, int width, int height);
    void ApplyCursor(const NativeWindow& w);
    NativeWindow* Find(HWND hwnd);
    void Release(NativeWindow& w);
    void DestroyReleasedWindows();

    // x11_images.cpp
    bool Resize(NativeWindow& w, const WindowView& view);
    bool MakePixels(Pixels& pixels, int width, int height);
    bool AttachSegment(Pixels& pixels);
    void FreePixels(Pixels& pixels);
    void FreeRetiredPixels();
    void LeavePixelsToTheServer(Pixels& pixels);
    void Present(NativeWindow& w, const RECT& area);
    void ShowFilled(NativeWindow& w, const RECT& area, uint32_t pixel);
    bool PresentChanged(NativeWindow& w, const RECT* changed, int count);
    void MakeOpaque(XImage* image, int left, int top, int right, int bottom) const;
    void PutShared(NativeWindow& w, GC gc, int left, int top, unsigned width, unsigned height);
    void AwaitPutsDone();
    void PutsDone();

    // x11_events.cpp
    void HandleEvents(int count);
    void Handle(XEvent& event);
    void HandleKey(XKeyEvent& key);
    void QueueCloseOf(Window window);
    void HandleStopSignal();
    // The window that is the screen (the guest's, or an ordinary one) has
    // a new size: the program starts again on it.
    void ScreenWindowResized(int width, int height);
    // Reads the primary monitor into the screen's place and size; true when
    // they changed.
    bool ReadPrimaryMonitor();
    void ScreenChanged(XEvent& event);
    void DestroyedFromOutside(Window window);
    NativeWindow* FindWindow(Window window);
    void ReadWindowState(NativeWindow& w);

    Display* const display_;
    const int screen_;
    const bool guest_;
    const bool windowed_;
    bool ready_ = false;
    bool useSharedMemory_ = false;
    // The event a finished shared-memory put sends, and how many puts the
    // server may still be reading the images of.
    int completionEvent_ = -1;
    int putsUnfinished_ = 0;
    bool cursorShown_ = true;
    bool stopQueued_ = false;
    // The visual and depth of the windows drawn into: the screen's own, or
    // those of the guest window; at depth 32 the top byte of each pixel
    // shown is made opaque.
    Visual* visual_;
    int depth_;
    GC gc_ = nullptr;
    // Clipped to the rectangles of the last paint; gc_ stays unclipped.
    GC changedGc_ = nullptr;
    std::vector<XRectangle> clip_;
    std::chrono::steady_clock::time_point connectionAsked_{};
    Atom deleteWindow_;
    Atom protocols_;
    Cursor blankCursor_ = 0;
    Window guestWindow_ = 0;
    // The area of the monitor the guest window lay on when it was adopted.
    uint64_t hostMonitorArea_ = 0;
    // Whether it was mapped when adopted; its changes come as events.
    bool guestMapped_ = false;
    // The program's screen is the primary monitor, this far from the X
    // screen's corner; a full-screen window is placed there.
    // RandR's first event number, or -1 without RandR; a full screen only.
    int randrEvent_ = -1;
    // The MIT screen saver's first event number, or -1 without it, and
    // whether it has blanked the screen.
    int saverEvent_ = -1;
    bool screenBlanked_ = false;
    Atom netWmState_;
    Atom netWmStateHidden_;
    int monitorX_ = 0;
    int monitorY_ = 0;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    std::vector<NativeWindow> windows_;
    // The images of destroyed windows, let go of when the next image is
    // made or, at the end, with the connection.
    std::vector<Pixels> retired_;
    // The windows the program has destroyed, still on the screen until this
    // process next waits or makes a window; at the end, until the server
    // destroys them with the closed connection.
    std::vector<Window> released_;
    // An ordinary window (--window) outlives a new start on its new size:
    // the program's next window is the same X window, as the user sees it.
    NativeWindow kept_;
};

}  // namespace x11
