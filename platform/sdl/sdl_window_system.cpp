// The SDL window system: its preparation, its factory, and the back end's
// start and end.
#include "platform/sdl/sdl_window_system.h"

#include <sys/shm.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/posix/display_names.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_wayland_seat.h"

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

SdlBackend::SdlBackend(const window_system::ScreenRequest& request)
    : windowed_(request.kind == window_system::ScreenRequest::Kind::Window) {
    // The plain software framebuffer: the accelerated path costs a large
    // share of a core for what is only a few changed pixels a frame.
    // Short of descriptors SDL fails saying only that no driver worked,
    // and D-Bus inside it may abort: it is not started then.
    rlimit descriptors{};
    if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 &&
        descriptors.rlim_cur < static_cast<rlim_t>(MIN_DESCRIPTORS)) {
        std::fprintf(stderr,
                     "orvelix: no display could be opened: too few file descriptors allowed "
                     "(ulimit -n %lu; SDL needs %d)\n",
                     static_cast<unsigned long>(descriptors.rlim_cur), MIN_DESCRIPTORS);
        return;
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Without a Wayland session, probing for one only prints noise.
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    if (wayland == nullptr || *wayland == '\0') SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // SDL's Wayland driver, asked for or the one left without an X
    // display, ends the process inside SDL_Init on a compositor without a
    // seat: refused with one line instead.
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const char* x = SDL_getenv("DISPLAY");
    const bool onWayland =
        wayland != nullptr && *wayland != '\0' &&
        (asked != nullptr && *asked != '\0' ? SDL_strncmp(asked, "wayland", 7) == 0
                                            : x == nullptr || *x == '\0');
    // There SDL draws its framebuffer through GL: Mesa's software renderer
    // would wake a thread a core for each frame's few changed pixels (a
    // thousand wake-ups a second at 20 frames), where the drawing thread
    // does it alone in a fraction of the frame. A choice of the user's
    // stands.
    if (onWayland) setenv("LP_NUM_THREADS", "0", 0);
    if (onWayland && !WaylandCompositorHasASeat()) {
        std::fprintf(stderr,
                     "orvelix: SDL's Wayland driver cannot draw on %s, which has no seat "
                     "(wl_seat); draw there through Orvelix's own Wayland window system "
                     "(without ORVELIX_WINDOW_SYSTEM=sdl)\n",
                     WaylandCompositorNamed().c_str());
        return;
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    // Installed before SDL's own, which hands on to it and puts it back
    // when SDL closes the display.
    previousXErrorHandler = XSetErrorHandler(IgnoreErrorsOfDestroyedWindows);
    XSetIOErrorHandler(EndOnLostConnection);
#endif
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        // SDL's reason is only the last driver it tried: the line names
        // the displays it was to reach, and a driver asked for by name.
        const char* driver = SDL_getenv("SDL_VIDEODRIVER");
        if (!MemoryToSpare())
            std::fputs("orvelix: no display could be opened: not enough memory\n", stderr);
        else if (driver != nullptr && *driver != '\0')
            Complain("no display could be opened");
        else
            std::fprintf(stderr, "orvelix: no display could be opened: %s\n",
                         DisplaysUnreached().c_str());
        return;
    }
    initialised_ = true;
    if (!OnRealDisplay()) return;
    ready_ = true;
    // SDL's wayland driver has no plain framebuffer: there only the one
    // drawn through the GPU shows anything.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && SDL_strcmp(driver, "wayland") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
#if defined(SDL_VIDEO_DRIVER_X11)
    // The X events of our windows, to see one destroyed from outside.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
    SDL_Rect bounds;
    if (windowed_) {
        // The screen the program sees is the window's inside.
        screenWidth_ = request.width;
        screenHeight_ = request.height;
    } else if (SDL_GetDisplayBounds(0, &bounds) == 0) {
        screenWidth_ = bounds.w;
        screenHeight_ = bounds.h;
    } else {
        Complain("the primary display's size is unknown");
    }
    arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (arrow_ != nullptr) SDL_SetCursor(arrow_);
    SDL_ShowCursor(SDL_ENABLE);
    SDL_StartTextInput();
}

SdlBackend::~SdlBackend() {
    for (NativeWindow& w : windows_) Release(w);
    if (arrow_ != nullptr) SDL_FreeCursor(arrow_);
    if (initialised_) SDL_Quit();
}

bool SdlBackend::OnRealDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool invisible = driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 ||
                                                 SDL_strcmp(driver, "dummy") == 0);
    if (!invisible || (asked != nullptr && *asked != '\0')) return true;
    std::fprintf(stderr,
                 "orvelix: no display could be opened: SDL found no window system to show "
                 "the animation on (%s)\n",
                 DisplaysUnreached().c_str());
    return false;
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

namespace {

// The last to try, wanted everywhere.
bool WantedEverywhere() {
    return true;
}

}  // namespace

const window_system::WindowSystemEntry SDL_ENTRY = {"sdl",
                                                    "SDL",
                                                    WantedEverywhere,
                                                    MakeSdlWindowSystem,
                                                    window_system::SCREEN_OR_WINDOW,
                                                    nullptr,
                                                    PrepareSdlWindowSystem,
                                                    false};
