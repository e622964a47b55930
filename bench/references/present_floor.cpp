// The least a 20 frames-a-second animation can cost through SDL's software
// framebuffer: a full-screen window that wakes every 50 ms, polls for input
// and presents one small rectangle. bench/desktop_cpu.sh measures it as it
// measures the program, to show how much of the program's figure is the
// window system's own.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdint>
#include <cstdio>

namespace {

constexpr Uint32 FRAME_MS = 50;

bool QuitRequested(const SDL_Event& event) {
    return event.type == SDL_QUIT || (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_x);
}

}  // namespace

int main() {
    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "present-floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Rect bounds{0, 0, 640, 480};
    SDL_GetDisplayBounds(0, &bounds);
    SDL_Window* window = SDL_CreateWindow("", 0, 0, bounds.w, bounds.h,
                                          SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr || surface->format->BytesPerPixel != 4) {
        std::fprintf(stderr, "present-floor: no 32-bit window surface: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    Uint32 due = SDL_GetTicks();
    bool running = true;
    for (uint32_t frame = 0; running; ++frame) {
        due += FRAME_MS;
        SDL_Event event;
        while (SDL_PollEvent(&event)) running = running && !QuitRequested(event);
        const Uint32 now = SDL_GetTicks();
        if (running && static_cast<int32_t>(due - now) > 0 &&
            SDL_WaitEventTimeout(&event, static_cast<int>(due - now)))
            running = !QuitRequested(event);
        // One pixel changes a frame, as little as a frame can change.
        static_cast<Uint32*>(surface->pixels)[frame % 8] ^= 0xFFFFFF;
        const SDL_Rect changed{0, 0, 8, 8};
        SDL_UpdateWindowSurfaceRects(window, &changed, 1);
    }
    SDL_Quit();
    return 0;
}
