// The SDL window system: its preparation and its factory.
#include "platform/sdl/sdl_window_system.h"

#include "platform/sdl/sdl_backend.h"

namespace sdl {

void Complain(const char* what) {
    const char* why = SDL_GetError();
    if (why == nullptr || *why == '\0')
        std::fprintf(stderr, "orvelix: %s\n", what);
    else
        std::fprintf(stderr, "orvelix: %s: %s\n", what, why);
}

}  // namespace sdl

void PrepareSdlWindowSystem() {
    SDL_SetMainReady();
    // SDL keeps its error message in a buffer it allocates on first use, and
    // under an exhausted heap its report of that failure recurses without
    // end; taken first, the buffer is there before memory can run out.
    SDL_ClearError();
}

std::unique_ptr<window_system::Backend> MakeSdlWindowSystem(
    const window_system::ScreenRequest& request, bool& unsuitable) {
    unsuitable = false;
    auto backend = std::make_unique<sdl::SdlBackend>(request);
    if (!backend->Ready()) return nullptr;
    return backend;
}
