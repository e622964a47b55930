#include "platform/core/adjusted_backend.h"

#include <algorithm>
#include <vector>

#include "platform/core/blocks.h"
#include "platform/core/forwarding_backend.h"

namespace window_system {
namespace {

// At pixel size 1 only the answers change: the program paints straight
// into the inner window system's surfaces. At a larger size the inner
// window system enlarges the pixels itself where it does so for less (the
// program's surface is then the inner one, of the program's size); where it
// does not, the program paints into a surface of its own, enlarged here
// into the inner one.
class AdjustedBackend : public ForwardingBackend {
  public:
    AdjustedBackend(Backend& inner, const Adjustments& adjustments)
        : ForwardingBackend(inner), adjustments_(adjustments), size_(adjustments.pixelSize) {}

    int ScreenWidth() override { return Shrink(inner().ScreenWidth()); }
    int ScreenHeight() override { return Shrink(inner().ScreenHeight()); }
    uint32_t CalendarSeconds() override {
        return adjustments_.calendarSecondsGiven ? adjustments_.calendarSeconds
                                                 : inner().CalendarSeconds();
    }
    COLORREF DesktopColour() override {
        return adjustments_.desktopColourGiven ? adjustments_.desktopColour
                                               : inner().DesktopColour();
    }
    RECT VirtualScreen() override {
        const RECT r = inner().VirtualScreen();
        return RECT{FloorDivide(r.left), FloorDivide(r.top), Shrink(r.right), Shrink(r.bottom)};
    }

    bool CreateNativeWindow(const WindowView& window, const WindowCreation& call,
                            const WNDCLASSEXA& windowClass) override {
        const WindowView shown = Grow(window);
        WindowCreation grown = call;
        grown.x = shown.x;
        grown.y = shown.y;
        grown.width = shown.width;
        grown.height = shown.height;
        if (!inner().CreateNativeWindow(shown, grown, windowClass)) return false;
        if (size_ > 1 && inner().EnlargePixels(shown, size_))
            enlargedByInner_.push_back(window.hwnd);
        return true;
    }
    void DestroyNativeWindow(const WindowView& window) override {
        enlargedByInner_.erase(
            std::remove(enlargedByInner_.begin(), enlargedByInner_.end(), window.hwnd),
            enlargedByInner_.end());
        surfaces_.erase(std::remove_if(surfaces_.begin(), surfaces_.end(),
                                       [&](const OwnSurface& s) { return s.hwnd == window.hwnd; }),
                        surfaces_.end());
        inner().DestroyNativeWindow(Grow(window));
    }
    void PlaceNativeWindow(const WindowView& window) override {
        inner().PlaceNativeWindow(Grow(window));
    }

    // The program's pixels are not the screen's: only this back end could
    // take them, as it does.
    bool EnlargePixels(const WindowView& window, int size) override {
        return size_ == 1 && inner().EnlargePixels(window, size);
    }

    // The program paints into pixels of its own size, which PaintEnded
    // shows enlarged, or into the inner window system's where it enlarges.
    Surface SurfaceOf(const WindowView& window) override {
        if (size_ == 1) return inner().SurfaceOf(window);
        if (InnerEnlarges(window.hwnd)) return inner().SurfaceOf(Grow(window));
        OwnSurface& own = SurfaceFor(window.hwnd);
        const size_t pixels =
            static_cast<size_t>(std::max(window.width, 0)) * std::max(window.height, 0);
        if (own.width != window.width || own.height != window.height) {
            own.pixels.assign(pixels, 0);
            own.width = window.width;
            own.height = window.height;
        }
        return SurfaceOfOwn(own);
    }

    // The inner surface is the program's at pixel size 1, or where the
    // inner window system enlarges. Elsewhere the program's own pixels take
    // the fill here, and the inner window system is asked to show the
    // blocks beneath by its own means, as it would a fill of its pixels.
    bool TakeBackgroundFill(const WindowView& window, const RECT& area, COLORREF colour) override {
        if (size_ == 1) return inner().TakeBackgroundFill(window, area, colour);
        if (InnerEnlarges(window.hwnd))
            return inner().TakeBackgroundFill(Grow(window), area, colour);
        const Surface own = SurfaceOfOwn(SurfaceFor(window.hwnd));
        if (own.pixels == nullptr) return false;
        const WindowView shown = Grow(window);
        const RECT grown{area.left * size_, area.top * size_,
                         std::min(area.right * size_, shown.width),
                         std::min(area.bottom * size_, shown.height)};
        if (!inner().TakeBackgroundFill(shown, grown, colour)) return false;
        for (LONG y = area.top; y < area.bottom; ++y)
            std::fill(own.pixels + y * own.pitch + area.left,
                      own.pixels + y * own.pitch + area.right, ToPixel(colour));
        return true;
    }

    void PaintEnded(const WindowView& window, const RECT* changed, int count) override {
        if (size_ == 1) {
            inner().PaintEnded(window, changed, count);
            return;
        }
        if (InnerEnlarges(window.hwnd)) {
            inner().PaintEnded(Grow(window), changed, count);
            return;
        }
        const WindowView shown = Grow(window);
        const Surface target = inner().SurfaceOf(shown);
        const Surface from = SurfaceOfOwn(SurfaceFor(window.hwnd));
        grownChanges_.clear();
        for (int i = 0; i < count; ++i) {
            const RECT& r = changed[i];
            const RECT grown{r.left * size_, r.top * size_, std::min(r.right * size_, shown.width),
                             std::min(r.bottom * size_, shown.height)};
            if (grown.left >= grown.right || grown.top >= grown.bottom) continue;
            ShowAsBlocks(from, r, size_, target);
            grownChanges_.push_back(grown);
        }
        inner().PaintEnded(shown, grownChanges_.data(), static_cast<int>(grownChanges_.size()));
    }

  private:
    struct OwnSurface {
        HWND hwnd;
        std::vector<uint32_t> pixels;
        int width;
        int height;
    };

    // Rounds up, so that a strip narrower than a block still gets a program pixel: 1366 at size 4
    // gives 1369 / 4 = 342. Zero and negative extents come back unchanged.
    int Shrink(int extent) const { return extent > 0 ? (extent + size_ - 1) / size_ : extent; }
    // Integer division rounds towards zero, so negative values are rounded down by hand: -3 at
    // size 2 gives -(4 / 2) = -2, where plain division would give -1.
    int FloorDivide(int value) const {
        return value >= 0 ? value / size_ : -((-value + size_ - 1) / size_);
    }

    // The window as the inner window system shows it: every coordinate
    // times the pixel size, and a top-level window that reaches the edge of
    // the program's screen ending at the edge of the real one.
    WindowView Grow(const WindowView& window) {
        WindowView v = window;
        v.x = window.x * size_;
        v.y = window.y * size_;
        v.screenX = window.screenX * size_;
        v.screenY = window.screenY * size_;
        v.width = window.width * size_;
        v.height = window.height * size_;
        if (window.parent == nullptr) {
            const int innerWidth = inner().ScreenWidth();
            const int innerHeight = inner().ScreenHeight();
            if (window.x + window.width == ScreenWidth() && v.x < innerWidth)
                v.width = innerWidth - v.x;
            if (window.y + window.height == ScreenHeight() && v.y < innerHeight)
                v.height = innerHeight - v.y;
        }
        return v;
    }

    static Surface SurfaceOfOwn(OwnSurface& own) {
        Surface s;
        s.pixels = own.pixels.empty() ? nullptr : own.pixels.data();
        s.pitch = own.width;
        s.width = own.width;
        s.height = own.height;
        return s;
    }

    bool InnerEnlarges(HWND hwnd) const {
        return std::find(enlargedByInner_.begin(), enlargedByInner_.end(), hwnd) !=
               enlargedByInner_.end();
    }

    // The reference holds only until an entry is added or removed, since either may move the
    // elements. The pixel storage itself does not move with them, so a Surface lent for another
    // window stays valid.
    OwnSurface& SurfaceFor(HWND hwnd) {
        for (OwnSurface& s : surfaces_)
            if (s.hwnd == hwnd) return s;
        // The zero size differs from that of any window with an area, which makes SurfaceOf
        // allocate on first use.
        surfaces_.push_back(OwnSurface{hwnd, {}, 0, 0});
        return surfaces_.back();
    }

    Adjustments adjustments_;
    int size_;
    std::vector<OwnSurface> surfaces_;
    // The windows whose pixels the inner window system enlarges.
    std::vector<HWND> enlargedByInner_;
    // A member so that its storage is reused from one paint to the next.
    std::vector<RECT> grownChanges_;
};

}  // namespace

// A given second or colour counts even if it equals what the inner window system would answer.
bool Adjusts(const Adjustments& a) {
    return a.pixelSize != 1 || a.calendarSecondsGiven || a.desktopColourGiven;
}

std::unique_ptr<Backend> MakeAdjustedBackend(Backend& inner, const Adjustments& adjustments) {
    return std::make_unique<AdjustedBackend>(inner, adjustments);
}

}  // namespace window_system
