// The Wayland back end's pixels: the program paints into a shadow of the
// screen; each paint's tiles are copied into a shared-memory buffer the
// compositor does not hold, which is attached with exactly those tiles as
// its damage.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/wayland/wayland_backend.h"

namespace wayland {
namespace {

// Past this many areas a list of what changed is made coarser: each band of
// rows that areas share becomes one area across their extent.
constexpr size_t MAX_AREAS = 512;

const wl_buffer_listener BUFFER_LISTENER = {
    [](void* data, wl_buffer* buffer) { static_cast<WaylandBackend*>(data)->Released(buffer); },
};

const wl_callback_listener FRAME_LISTENER = {
    [](void* data, wl_callback* callback, uint32_t) {
        static_cast<WaylandBackend*>(data)->FrameDone(callback);
    },
};

// Merges the areas that span the same rows into one, from the leftmost to
// the rightmost. The changed tiles come in rows of tiles, so a screen has
// at most an area per row of tiles for each paint the list holds.
void MergeBands(std::vector<RECT>& areas) {
    std::sort(areas.begin(), areas.end(), [](const RECT& a, const RECT& b) {
        return a.top != b.top         ? a.top < b.top
               : a.bottom != b.bottom ? a.bottom < b.bottom
                                      : a.left < b.left;
    });
    size_t kept = 0;
    for (size_t i = 0; i < areas.size(); ++i) {
        const RECT r = areas[i];
        if (kept > 0 && areas[kept - 1].top == r.top && areas[kept - 1].bottom == r.bottom) {
            areas[kept - 1].left = std::min(areas[kept - 1].left, r.left);
            areas[kept - 1].right = std::max(areas[kept - 1].right, r.right);
        } else {
            areas[kept++] = r;
        }
    }
    areas.resize(kept);
}

void Note(std::vector<RECT>& areas, bool& whole, const RECT& area) {
    if (whole) return;
    areas.push_back(area);
    if (areas.size() <= MAX_AREAS) return;
    MergeBands(areas);
    // Still too many only after many paints no buffer took.
    if (areas.size() > MAX_AREAS) {
        areas.clear();
        whole = true;
    }
}

}  // namespace

bool WaylandBackend::MakeBuffers() {
    const size_t pitch = static_cast<size_t>(screenWidth_) * 4;
    const size_t bytes = pitch * static_cast<size_t>(screenHeight_);
    if (pitch > INT32_MAX || bytes > INT32_MAX) return false;
    shadow_.assign(static_cast<size_t>(screenWidth_) * static_cast<size_t>(screenHeight_), 0);
    for (Buffer& b : buffers_) {
        const int fd = memfd_create("orvelix-frame", MFD_CLOEXEC);
        if (fd < 0) return false;
        void* pixels = MAP_FAILED;
        if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
            pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (pixels == MAP_FAILED) {
            close(fd);
            return false;
        }
        wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<int32_t>(bytes));
        b.buffer = wl_shm_pool_create_buffer(pool, 0, screenWidth_, screenHeight_,
                                             static_cast<int32_t>(pitch), WL_SHM_FORMAT_XRGB8888);
        // The buffer keeps the memory; the pool and the descriptor may go.
        wl_shm_pool_destroy(pool);
        close(fd);
        wl_buffer_add_listener(b.buffer, &BUFFER_LISTENER, this);
        b.pixels = static_cast<uint32_t*>(pixels);
        b.bytes = bytes;
        b.busy = false;
        b.stale.clear();
        b.whole = true;
    }
    // The buffers are in device pixels: the compositor shows each as one.
    wl_surface_set_buffer_scale(surface_, scale_);
    damage_.clear();
    damageWhole_ = true;
    presentWaiting_ = false;
    return true;
}

void WaylandBackend::FreeBuffers() {
    for (Buffer& b : buffers_) {
        if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
        if (b.pixels != nullptr) munmap(b.pixels, b.bytes);
        b = Buffer{};
    }
    // Given back, not only emptied: a screen that shrinks keeps none of the
    // larger one's memory.
    std::vector<uint32_t>().swap(shadow_);
}

void WaylandBackend::FrameDone(wl_callback* callback) {
    wl_callback_destroy(callback);
    if (callback == frameCallback_) frameCallback_ = nullptr;
}

void WaylandBackend::Released(wl_buffer* buffer) {
    for (Buffer& b : buffers_)
        if (b.buffer == buffer) b.busy = false;
    if (presentWaiting_) Present();
}

void WaylandBackend::PaintEnded(const WindowView& view, const RECT* changed, int count) {
    if (view.hwnd != hwnd_ || shadow_.empty()) return;
    for (int i = 0; i < count; ++i) {
        const RECT r{std::max<LONG>(changed[i].left + view.screenX, 0),
                     std::max<LONG>(changed[i].top + view.screenY, 0),
                     std::min<LONG>(changed[i].right + view.screenX, screenWidth_),
                     std::min<LONG>(changed[i].bottom + view.screenY, screenHeight_)};
        if (r.left >= r.right || r.top >= r.bottom) continue;
        for (Buffer& b : buffers_) Note(b.stale, b.whole, r);
        Note(damage_, damageWhole_, r);
    }
    Present();
}

// Shows the shadow through a buffer the compositor does not hold; with none
// free, the next release shows it.
void WaylandBackend::Present() {
    if (hwnd_ == nullptr || restartQueued_ || (damage_.empty() && !damageWhole_)) return;
    Buffer* free = nullptr;
    for (Buffer& b : buffers_)
        if (!b.busy && free == nullptr) free = &b;
    if (free == nullptr) {
        presentWaiting_ = true;
        return;
    }
    presentWaiting_ = false;
    const size_t width = static_cast<size_t>(screenWidth_);
    if (free->whole) {
        std::memcpy(free->pixels, shadow_.data(), shadow_.size() * sizeof shadow_[0]);
    } else {
        for (const RECT& r : free->stale)
            for (LONG y = r.top; y < r.bottom; ++y) {
                const size_t at = static_cast<size_t>(y) * width + static_cast<size_t>(r.left);
                std::memcpy(free->pixels + at, shadow_.data() + at,
                            static_cast<size_t>(r.right - r.left) * sizeof shadow_[0]);
            }
    }
    free->stale.clear();
    free->whole = false;
    wl_surface_attach(surface_, free->buffer, 0, 0);
    if (damageWhole_) {
        wl_surface_damage_buffer(surface_, 0, 0, screenWidth_, screenHeight_);
    } else {
        for (const RECT& r : damage_)
            wl_surface_damage_buffer(surface_, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    damage_.clear();
    damageWhole_ = false;
    free->busy = true;
    // The next frame waits until the compositor asks for it.
    if (frameCallback_ == nullptr) {
        frameCallback_ = wl_surface_frame(surface_);
        wl_callback_add_listener(frameCallback_, &FRAME_LISTENER, this);
    }
    wl_surface_commit(surface_);
    wl_display_flush(display_);
}

}  // namespace wayland
