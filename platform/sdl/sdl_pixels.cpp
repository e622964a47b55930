// The SDL back end's pixels: a backing surface for each window, which keeps
// what the program painted, and the areas a paint changed copied to the
// window's surface.
#include "platform/sdl/sdl_backend.h"

namespace sdl {

window_system::Surface SdlBackend::SurfaceOf(const WindowView& view) {
    NativeWindow* w = Find(view.hwnd);
    if (w == nullptr || w->backing == nullptr) return {};
    // The caller draws straight into the backing surface, so the pointer holds only until Resize
    // replaces it. The pitch counts bytes, four to a pixel: 2560 becomes a stride of 640.
    return window_system::Surface{static_cast<uint32_t*>(w->backing->pixels),
                                  w->backing->pitch / 4,
                                  w->backing->w,
                                  w->backing->h,
                                  0,
                                  0};
}

void SdlBackend::PaintEnded(const WindowView& view, const RECT* changed, int count) {
    NativeWindow* w = Find(view.hwnd);
    if (w == nullptr || count == 0) return;
    areas_.clear();
    for (int i = 0; i < count; ++i) {
        const RECT& r = changed[i];
        // A RECT holds edges, an SDL_Rect a corner and a size: left 10 and right 30 become x 10
        // and w 20.
        areas_.push_back(SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top});
    }
    Present(*w, areas_.data(), count);
}

bool SdlBackend::Resize(NativeWindow& w, const WindowView& view) {
    // An empty client area still gets one pixel.
    const int width = std::max(view.width, 1), height = std::max(view.height, 1);
    if (w.backing != nullptr && w.backing->w == width && w.backing->h == height) return true;
    SDL_Surface* backing =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    // On failure the window keeps its old surface and pixels.
    if (backing == nullptr) {
        Complain("the window's pixels could not be allocated");
        return false;
    }
    // Black shows wherever the new surface reaches beyond the old one.
    SDL_FillRect(backing, nullptr, 0);
    if (w.backing != nullptr) {
        SDL_BlitSurface(w.backing, nullptr, backing, nullptr);
        SDL_FreeSurface(w.backing);
    }
    w.backing = backing;
    return true;
}

void SdlBackend::Present(NativeWindow& w, const SDL_Rect* areas, int count) {
    if (w.gone) return;
    // Asked for at each call, since SDL drops a window's surface when the window changes size.
    SDL_Surface* screen = SDL_GetWindowSurface(w.window);
    if (screen == nullptr) return;
    for (int i = 0; i < count; ++i) {
        // SDL_BlitSurface writes the clipped rectangle back into its target, so it works on copies
        // and the update below gets the areas unchanged.
        SDL_Rect source = areas[i], target = areas[i];
        SDL_BlitSurface(w.backing, &source, screen, &target);
    }
    SDL_UpdateWindowSurfaceRects(w.window, areas, count);
}

}  // namespace sdl
