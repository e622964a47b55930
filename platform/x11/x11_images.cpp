// The X11 back end's images: a window's pixels in shared memory (or sent
// over the connection), and how a finished paint reaches the screen.
#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/x11/x11_backend.h"

namespace x11 {

namespace {

window_system::Surface SurfaceOfPixels(const Pixels& pixels) {
    const XImage* image = pixels.image;
    return window_system::Surface{reinterpret_cast<uint32_t*>(image->data),
                                  image->bytes_per_line / 4,
                                  image->width,
                                  image->height,
                                  0,
                                  0,
                                  pixels.unfilled};
}

}  // namespace

window_system::Surface X11Backend::SurfaceOf(const WindowView& view) {
    // The paint about to begin writes into the image the server may still
    // be reading for the last put.
    AwaitPutsDone();
    NativeWindow* w = Find(view.hwnd);
    if (w == nullptr || w->pixels.image == nullptr) return {};
    return SurfaceOfPixels(w->pixels);
}

// Pixels all of one colour (still 0, as made, or tiles marked unfilled)
// the server draws without reading the image: neither side then touches
// the memory of a full screen (132 MB at 7680 x 4320) to show it, on its
// first exposure or for the program's fill.
void X11Backend::ShowFilled(NativeWindow& w, const RECT& area, uint32_t pixel) {
    XSetForeground(display_, gc_, depth_ == 32 ? 0xFF000000ul | pixel : pixel);
    XFillRectangle(display_, w.window, gc_, area.left, area.top,
                   static_cast<unsigned>(area.right - area.left),
                   static_cast<unsigned>(area.bottom - area.top));
}

// A fill of pixels still 0 in black is already in the image. A fill of the
// whole window in any colour is drawn by the server, and the image's tiles
// are marked to take the colour only as they are first drawn over.
bool X11Backend::TakeBackgroundFill(const WindowView& view, const RECT& area, COLORREF colour) {
    NativeWindow* w = Find(view.hwnd);
    if (w == nullptr || w->gone || w->pixels.image == nullptr) return false;
    const uint32_t pixel = window_system::ToPixel(colour);
    if (w->pixels.blank && pixel == 0) {
        ShowFilled(*w, area, 0);
        return true;
    }
    const XImage* image = w->pixels.image;
    if (area.left > 0 || area.top > 0 || area.right < image->width || area.bottom < image->height)
        return false;
    if (w->pixels.unfilled == nullptr) w->pixels.unfilled = new window_system::UnfilledTiles;
    w->pixels.unfilled->MarkAll(image->width, image->height, pixel);
    w->pixels.blank = false;
    ShowFilled(*w, area, pixel);
    return true;
}

void X11Backend::PaintEnded(const WindowView& view, const RECT* changed, int count) {
    NativeWindow* w = Find(view.hwnd);
    if (w == nullptr) return;
    if (count > 0) w->pixels.blank = false;
    if (count > 1 && w->pixels.segment != nullptr && PresentChanged(*w, changed, count)) return;
    for (int i = 0; i < count; ++i) Present(*w, changed[i]);
}

// Gives the window pixels of its client size, keeping what the old ones
// held where the two overlap.
bool X11Backend::Resize(NativeWindow& w, const WindowView& view) {
    const int width = std::max(view.width, 1), height = std::max(view.height, 1);
    XImage* old = w.pixels.image;
    if (old != nullptr && old->width == width && old->height == height) return true;
    Pixels fresh;
    if (!MakePixels(fresh, width, height)) {
        std::fputs("orvelix: the window's pixels could not be allocated\n", stderr);
        return false;
    }
    if (old != nullptr) {
        if (w.pixels.unfilled != nullptr)
            window_system::FillUnfilled(
                SurfaceOfPixels(w.pixels),
                RECT{0, 0, std::min(width, old->width), std::min(height, old->height)});
        for (int y = 0; y < std::min(height, old->height); ++y)
            std::copy_n(old->data + static_cast<size_t>(y) * old->bytes_per_line,
                        static_cast<size_t>(std::min(width, old->width)) * 4,
                        fresh.image->data + static_cast<size_t>(y) * fresh.image->bytes_per_line);
        fresh.blank = false;
        FreePixels(w.pixels);
    }
    w.pixels = fresh;
    return true;
}

bool X11Backend::MakePixels(Pixels& pixels, int width, int height) {
    FreeRetiredPixels();
    Visual* visual = visual_;
    const auto depth = static_cast<unsigned>(depth_);
    if (useSharedMemory_) {
        pixels.segment = new XShmSegmentInfo{};
        pixels.image = XShmCreateImage(display_, visual, depth, ZPixmap, nullptr, pixels.segment,
                                       static_cast<unsigned>(width), static_cast<unsigned>(height));
        // A new segment's pages are zero, and untouched until used.
        if (pixels.image != nullptr && AttachSegment(pixels)) {
            pixels.blank = true;
            return true;
        }
        if (pixels.image != nullptr) XDestroyImage(pixels.image);
        pixels.image = nullptr;
        delete pixels.segment;
        pixels.segment = nullptr;
    }
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    char* data = static_cast<char*>(std::calloc(bytes, 1));
    if (data == nullptr) return false;
    pixels.image =
        XCreateImage(display_, visual, depth, ZPixmap, 0, data, static_cast<unsigned>(width),
                     static_cast<unsigned>(height), 32, width * 4);
    if (pixels.image == nullptr) std::free(data);
    pixels.blank = pixels.image != nullptr;
    return pixels.image != nullptr;
}

// The segment is marked for removal as soon as this process has it
// attached, before any word with the server: it then goes away with the
// last process that has it attached (Linux still lets the server attach
// it), so a program killed at any later moment leaves nothing behind.
bool X11Backend::AttachSegment(Pixels& pixels) {
    XImage* image = pixels.image;
    XShmSegmentInfo& segment = *pixels.segment;
    const size_t bytes = static_cast<size_t>(image->bytes_per_line) * image->height;
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment.shmid < 0) return false;
    void* address = shmat(segment.shmid, nullptr, 0);
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) return false;
    segment.shmaddr = image->data = static_cast<char*>(address);
    segment.readOnly = False;
    BeginAttaching();
    bool attached = XShmAttach(display_, &segment) == True;
    XSync(display_, False);
    if (!EndAttaching()) {
        // Not shared with this server: every image goes over the connection.
        attached = false;
        useSharedMemory_ = false;
    }
    if (!attached) {
        shmdt(address);
        image->data = nullptr;
    }
    return attached;
}

void X11Backend::FreePixels(Pixels& pixels) {
    if (pixels.segment != nullptr) {
        XShmDetach(display_, pixels.segment);
        // The server has let go of the segment, and read the last put's
        // pixels, once it answers.
        XSync(display_, False);
        PutsDone();
    }
    LeavePixelsToTheServer(pixels);
}

void X11Backend::FreeRetiredPixels() {
    for (Pixels& pixels : retired_) FreePixels(pixels);
    retired_.clear();
}

// This process's side of the pixels: its mapping of the segment, or the
// calloc'd data. Called alone at the end, once the connection is closed, it
// lets go of the mapping while the server, repainting the screen beneath
// the closed connection's windows first, still has the segment attached, so
// that the pages outlive the mapping and the server frees them after the
// program has ended: the pages a frame touched (thousands at 7680 x 4320)
// no longer hold up the end.
void X11Backend::LeavePixelsToTheServer(Pixels& pixels) {
    if (pixels.image == nullptr) return;
    if (pixels.segment != nullptr) {
        shmdt(pixels.segment->shmaddr);
        pixels.image->data = nullptr;
    }
    XDestroyImage(pixels.image);  // frees calloc'd data too
    delete pixels.segment;
    delete pixels.unfilled;
    pixels = Pixels{};
}

// A shared-memory put that sends its completion event when the server has
// read the pixels.
void X11Backend::PutShared(NativeWindow& w, GC gc, int left, int top, unsigned width,
                           unsigned height) {
    XShmPutImage(display_, w.window, gc, w.pixels.image, left, top, left, top, width, height, True);
    ++putsUnfinished_;
}

// Until the server has read every put's pixels. Their completions have
// usually come in long before the next paint and been counted with the
// other events; otherwise one round trip proves the server done with them
// (a put that failed sends no completion). Only completions are taken from
// the queue here: the other events wait for the window system's next look,
// so that none of them reaches the program in the middle of a paint.
void X11Backend::AwaitPutsDone() {
    if (putsUnfinished_ == 0) return;
    XEvent event;
    XEventsQueued(display_, QueuedAfterReading);
    while (putsUnfinished_ > 0 && XCheckTypedEvent(display_, completionEvent_, &event))
        --putsUnfinished_;
    if (putsUnfinished_ == 0) return;
    XSync(display_, False);
    PutsDone();
}

// After a round trip: every put has been read, and the completions already
// queued count for nothing more.
void X11Backend::PutsDone() {
    XEvent event;
    while (XCheckTypedEvent(display_, completionEvent_, &event)) {
    }
    putsUnfinished_ = 0;
}

void X11Backend::Present(NativeWindow& w, const RECT& area) {
    XImage* image = w.pixels.image;
    if (w.gone || image == nullptr) return;
    const int left = std::max<int>(area.left, 0), top = std::max<int>(area.top, 0);
    const int right = std::min<int>(area.right, image->width);
    const int bottom = std::min<int>(area.bottom, image->height);
    if (left >= right || top >= bottom) return;
    const RECT shown{left, top, right, bottom};
    if (w.pixels.blank) {
        ShowFilled(w, shown, 0);
        return;
    }
    if (w.pixels.unfilled != nullptr) {
        const window_system::Surface surface = SurfaceOfPixels(w.pixels);
        if (window_system::AllUnfilled(surface, shown)) {
            ShowFilled(w, shown, w.pixels.unfilled->pixel);
            return;
        }
        window_system::FillUnfilled(surface, shown);
    }
    MakeOpaque(image, left, top, right, bottom);
    const auto width = static_cast<unsigned>(right - left);
    const auto height = static_cast<unsigned>(bottom - top);
    if (w.pixels.segment != nullptr) {
        PutShared(w, gc_, left, top, width, height);
    } else {
        XPutImage(display_, w.window, gc_, image, left, top, left, top, width, height);
    }
}

// At depth 32 the top byte is alpha, which the program leaves 0: the
// pixels about to be shown become opaque (the program never reads it).
void X11Backend::MakeOpaque(XImage* image, int left, int top, int right, int bottom) const {
    if (depth_ != 32) return;
    for (int y = top; y < bottom; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(image->data + static_cast<ptrdiff_t>(y) *
                                                                      image->bytes_per_line);
        for (int x = left; x < right; ++x) row[x] |= 0xFF000000u;
    }
}

// Shows the changed rectangles of a paint with one put of the area that
// bounds them, clipped to them: each request costs the server far more than
// a tile's pixels, so a frame is two requests instead of one per rectangle,
// and it reaches the screen whole. A clip list must not overlap itself, so
// this takes the paint's banded rows of tiles only, in the order the window
// system hands them over; it answers false for anything else (a background
// fill under them) and for coordinates beyond 16 bits.
bool X11Backend::PresentChanged(NativeWindow& w, const RECT* changed, int count) {
    XImage* image = w.pixels.image;
    if (w.gone) return true;
    if (image->width > SHRT_MAX || image->height > SHRT_MAX) return false;
    clip_.clear();
    RECT bounds{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int i = 0; i < count; ++i) {
        const int left = std::max<int>(changed[i].left, 0);
        const int top = std::max<int>(changed[i].top, 0);
        const int right = std::min<int>(changed[i].right, image->width);
        const int bottom = std::min<int>(changed[i].bottom, image->height);
        if (left >= right || top >= bottom) continue;
        MakeOpaque(image, left, top, right, bottom);
        const XRectangle r{static_cast<short>(left), static_cast<short>(top),
                           static_cast<unsigned short>(right - left),
                           static_cast<unsigned short>(bottom - top)};
        if (!clip_.empty()) {
            const XRectangle& last = clip_.back();
            const bool sameRow =
                r.y == last.y && r.height == last.height && r.x >= last.x + last.width;
            if (!sameRow && r.y < last.y + last.height) return false;
        }
        clip_.push_back(r);
        bounds = RECT{std::min<LONG>(bounds.left, left), std::min<LONG>(bounds.top, top),
                      std::max<LONG>(bounds.right, right), std::max<LONG>(bounds.bottom, bottom)};
    }
    if (clip_.empty()) return true;
    XSetClipRectangles(display_, changedGc_, 0, 0, clip_.data(), static_cast<int>(clip_.size()),
                       YXBanded);
    PutShared(w, changedGc_, bounds.left, bounds.top,
              static_cast<unsigned>(bounds.right - bounds.left),
              static_cast<unsigned>(bounds.bottom - bounds.top));
    return true;
}

}  // namespace x11
