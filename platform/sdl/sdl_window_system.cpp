// The SDL window system: its preparation and its factory.
#include "platform/sdl/sdl_window_system.h"

#include <sys/shm.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/sdl/sdl_backend.h"

// SDL's X11 driver makes the shared-memory segment of a window's pixels with
// mode 0777, which lets every local user read and write the frame, and it
// has no setting to do otherwise. The program's own shmget takes the place
// of the C library's for every caller in the process, SDL included, and
// keeps each segment private to its user: the bits of the group and of the
// others are cleared.
extern "C" int shmget(key_t key, size_t size, int flags) {
    return static_cast<int>(syscall(SYS_shmget, key, size, flags & ~0077));
}

namespace sdl {

void Complain(const char* what) {
    const char* why = SDL_GetError();
    if (why == nullptr || *why == '\0')
        std::fprintf(stderr, "orvelix: %s\n", what);
    else
        std::fprintf(stderr, "orvelix: %s: %s\n", what, why);
}

bool MemoryToSpare() {
    void* probe = std::malloc(SPARE_MEMORY);
    std::free(probe);
    return probe != nullptr;
}

}  // namespace sdl

void PrepareSdlWindowSystem() {
    SDL_SetMainReady();
}

std::unique_ptr<window_system::Backend> MakeSdlWindowSystem(
    const window_system::ScreenRequest& request, bool& unsuitable) {
    unsuitable = false;
    // SDL keeps its error message in a buffer it allocates on first use, and
    // under an exhausted heap its report of that failure recurses without
    // end: the buffer is taken now, while there is memory to spare for it.
    if (!sdl::MemoryToSpare()) {
        std::fputs("orvelix: not enough memory\n", stderr);
        return nullptr;
    }
    SDL_ClearError();
    auto backend = std::make_unique<sdl::SdlBackend>(request);
    if (!backend->Ready()) return nullptr;
    return backend;
}
