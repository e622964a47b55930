#include "platform/core/adjusted_backend.h"

#include <algorithm>
#include <vector>

#include "platform/core/forwarding_backend.h"

namespace window_system {
namespace {

// At pixel size 1 only the answers change: the program paints straight
// into the inner window system's surfaces.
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
        return inner().CreateNativeWindow(shown, grown, windowClass);
    }
    void DestroyNativeWindow(const WindowView& window) override {
        surfaces_.erase(std::remove_if(surfaces_.begin(), surfaces_.end(),
                                       [&](const OwnSurface& s) { return s.hwnd == window.hwnd; }),
                        surfaces_.end());
        inner().DestroyNativeWindow(Grow(window));
    }
    void PlaceNativeWindow(const WindowView& window) override {
        inner().PlaceNativeWindow(Grow(window));
    }

    // The program paints into pixels of its own size, which PaintEnded
    // shows enlarged.
    Surface SurfaceOf(const WindowView& window) override {
        if (size_ == 1) return inner().SurfaceOf(window);
        OwnSurface& own = SurfaceFor(window.hwnd);
        const size_t pixels =
            static_cast<size_t>(std::max(window.width, 0)) * std::max(window.height, 0);
        if (own.width != window.width || own.height != window.height) {
            own.pixels.assign(pixels, 0);
            own.width = window.width;
            own.height = window.height;
        }
        Surface s;
        s.pixels = own.pixels.empty() ? nullptr : own.pixels.data();
        s.pitch = own.width;
        s.width = own.width;
        s.height = own.height;
        return s;
    }

    // The inner surface is not the program's at a larger pixel size.
    bool TakeBackgroundFill(const WindowView& window, const RECT& area, COLORREF colour) override {
        return size_ == 1 && inner().TakeBackgroundFill(window, area, colour);
    }

    void PaintEnded(const WindowView& window, const RECT* changed, int count) override {
        if (size_ == 1) {
            inner().PaintEnded(window, changed, count);
            return;
        }
        const WindowView shown = Grow(window);
        const Surface target = inner().SurfaceOf(shown);
        const OwnSurface& own = SurfaceFor(window.hwnd);
        grownChanges_.clear();
        for (int i = 0; i < count; ++i) {
            const RECT& r = changed[i];
            const RECT grown{r.left * size_, r.top * size_, std::min(r.right * size_, shown.width),
                             std::min(r.bottom * size_, shown.height)};
            if (grown.left >= grown.right || grown.top >= grown.bottom) continue;
            if (target.pixels != nullptr) Enlarge(own, target, grown);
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

    int Shrink(int extent) const { return extent > 0 ? (extent + size_ - 1) / size_ : extent; }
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

    OwnSurface& SurfaceFor(HWND hwnd) {
        for (OwnSurface& s : surfaces_)
            if (s.hwnd == hwnd) return s;
        surfaces_.push_back(OwnSurface{hwnd, {}, 0, 0});
        return surfaces_.back();
    }

    // Shows the program's pixels under `to`, an area of the window's screen
    // pixels, as blocks, within the inner surface.
    void Enlarge(const OwnSurface& own, const Surface& target, const RECT& to) {
        const int left = std::max<int>(to.left, -target.originX);
        const int right = std::min<int>(to.right, target.width - target.originX);
        const int top = std::max<int>(to.top, -target.originY);
        const int bottom = std::min<int>(to.bottom, target.height - target.originY);
        if (left >= right || top >= bottom) return;
        for (int y = top; y < bottom; ++y) {
            uint32_t* row = target.pixels +
                            static_cast<ptrdiff_t>(y + target.originY) * target.pitch +
                            target.originX;
            // The first screen row of a block is made from the program's row;
            // the others copy it.
            if (y > top && y % size_ != 0) {
                std::copy(row - target.pitch + left, row - target.pitch + right, row + left);
                continue;
            }
            const uint32_t* source =
                own.pixels.data() + static_cast<ptrdiff_t>(y / size_) * own.width;
            for (int x = left; x < right; ++x) row[x] = source[x / size_];
        }
    }

    Adjustments adjustments_;
    int size_;
    std::vector<OwnSurface> surfaces_;
    std::vector<RECT> grownChanges_;
};

}  // namespace

bool Adjusts(const Adjustments& a) {
    return a.pixelSize != 1 || a.calendarSecondsGiven || a.desktopColourGiven;
}

std::unique_ptr<Backend> MakeAdjustedBackend(Backend& inner, const Adjustments& adjustments) {
    return std::make_unique<AdjustedBackend>(inner, adjustments);
}

}  // namespace window_system
