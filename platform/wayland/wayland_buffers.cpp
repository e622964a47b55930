// The Wayland back end's pixels: the program paints straight into the
// shared-memory buffer that holds its newest frame, which is attached with
// the paint's tiles, joined into bands of rows, as its damage. The buffer
// the compositor has let go of by the next frame is painted into again;
// one it still holds is left for another, which first copies only the
// tiles it missed. Where the program's pixels are larger than the screen's,
// it paints into a shadow of its pixels, enlarged into the buffer.
#include "platform/wayland/wayland_buffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/core/blocks.h"
#include "platform/core/damage_bands.h"

namespace wayland {
namespace {

// Past this many areas a list of what changed is made coarser: each band of
// rows that areas share becomes one area across their extent.
constexpr size_t MAX_AREAS = 512;

const wl_buffer_listener BUFFER_LISTENER = {
    [](void* data, wl_buffer* buffer) { static_cast<Frames*>(data)->Released(buffer); },
};

const wl_callback_listener FRAME_LISTENER = {
    [](void* data, wl_callback* callback, uint32_t) {
        static_cast<Frames*>(data)->FrameDone(callback);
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

// Copies `area` between two images of `pitch` pixels a row.
void CopyRows(const uint32_t* from, uint32_t* to, size_t pitch, const RECT& area) {
    for (LONG y = area.top; y < area.bottom; ++y) {
        const size_t at = static_cast<size_t>(y) * pitch + static_cast<size_t>(area.left);
        std::memcpy(to + at, from + at, static_cast<size_t>(area.right - area.left) * sizeof *to);
    }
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

Frames::~Frames() {
    Release();
}

void Frames::Release() {
    Free();
    if (frameCallback_ != nullptr) wl_callback_destroy(frameCallback_);
    frameCallback_ = nullptr;
}

void Frames::Use(wl_display* display, wl_shm* shm, wl_surface* surface) {
    display_ = display;
    shm_ = shm;
    surface_ = surface;
}

// A buffer of the screen's size in a shared-memory pool of its own; its
// pixels start 0, as the program's first surface does.
bool Frames::MakeBuffer(Buffer& b) {
    const size_t pitch = static_cast<size_t>(screenWidth_) * 4;
    const size_t bytes = pitch * static_cast<size_t>(screenHeight_);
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
    b.whole = current_ != nullptr;
    return true;
}

// Two buffers to start with; a third is made only if the compositor ever
// holds both when a frame is due.
bool Frames::Make(int width, int height, int scale) {
    Free();
    screenWidth_ = width;
    screenHeight_ = height;
    scale_ = scale;
    const size_t pitch = static_cast<size_t>(screenWidth_) * 4;
    const size_t bytes = pitch * static_cast<size_t>(screenHeight_);
    if (pitch > INT32_MAX || bytes > INT32_MAX) return false;
    shadowWidth_ = (screenWidth_ + blockSize_ - 1) / blockSize_;
    shadowHeight_ = (screenHeight_ + blockSize_ - 1) / blockSize_;
    if (blockSize_ > 1)
        shadow_.assign(static_cast<size_t>(shadowWidth_) * static_cast<size_t>(shadowHeight_), 0);
    for (int i = 0; i < 2; ++i)
        if (!MakeBuffer(buffers_[i])) return false;
    // The buffers are in device pixels: the compositor shows each as one.
    wl_surface_set_buffer_scale(surface_, scale_);
    damage_.clear();
    damageWhole_ = true;
    return true;
}

// The window's pixels become `size` device pixels a side, in a shadow of
// their own size; every buffer then takes them whole.
bool Frames::TakeBlockSize(int size) {
    if (size == blockSize_) return true;
    blockSize_ = size;
    return Make(screenWidth_, screenHeight_, scale_);
}

// The device pixels under `area` of the window's pixels.
RECT Frames::Blocks(const RECT& area) const {
    return RECT{area.left * blockSize_, area.top * blockSize_,
                std::min<LONG>(area.right * blockSize_, screenWidth_),
                std::min<LONG>(area.bottom * blockSize_, screenHeight_)};
}

void Frames::Free() {
    for (Buffer& b : buffers_) {
        if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
        if (b.pixels != nullptr) munmap(b.pixels, b.bytes);
        b = Buffer{};
    }
    current_ = nullptr;
    // Given back, not only emptied: a screen that shrinks keeps none of the
    // larger one's memory.
    std::vector<uint32_t>().swap(shadow_);
}

// The buffer the next frame goes into, holding the newest frame whole: the
// one that holds it already, when the compositor has let go of it (then
// nothing is copied), or else one it does not hold, brought up to date
// from it by copying only what it missed. Only when the compositor holds
// every buffer made is a spare one made or, failing that, a release
// awaited; nullptr if the connection is lost meanwhile.
Buffer* Frames::BufferForNextFrame() {
    if (current_ != nullptr && !current_->busy) return current_;
    Buffer* free = nullptr;
    while (free == nullptr) {
        for (Buffer& b : buffers_)
            if (b.buffer != nullptr && !b.busy && free == nullptr) free = &b;
        if (free != nullptr) break;
        Buffer& spare = buffers_[std::size(buffers_) - 1];
        if (spare.buffer == nullptr && MakeBuffer(spare)) {
            free = &spare;
        } else if (wl_display_dispatch(display_) < 0) {
            return nullptr;
        }
    }
    if (current_ != nullptr) {
        const size_t pitch = static_cast<size_t>(screenWidth_);
        if (free->whole) {
            std::memcpy(free->pixels, current_->pixels, free->bytes);
        } else {
            for (const RECT& r : free->stale)
                CopyRows(current_->pixels, free->pixels, pitch, Blocks(r));
        }
    }
    free->stale.clear();
    free->whole = false;
    current_ = free;
    return free;
}

window_system::Surface Frames::PaintTarget(int screenX, int screenY) {
    window_system::Surface s;
    if (!Made()) return s;
    if (blockSize_ > 1) {
        s.pixels = shadow_.data();
    } else if (Buffer* b = BufferForNextFrame()) {
        s.pixels = b->pixels;
    } else {
        return s;
    }
    s.pitch = shadowWidth_;
    s.width = shadowWidth_;
    s.height = shadowHeight_;
    s.originX = screenX / blockSize_;
    s.originY = screenY / blockSize_;
    return s;
}

void Frames::FrameDone(wl_callback* callback) {
    wl_callback_destroy(callback);
    if (callback == frameCallback_) frameCallback_ = nullptr;
}

void Frames::Released(wl_buffer* buffer) {
    for (Buffer& b : buffers_)
        if (b.buffer == buffer) b.busy = false;
}

// Enlarges `area` of the shadow into the newest frame's buffer.
void Frames::EnlargeIntoCurrent(const RECT& area) {
    const window_system::Surface from{
        shadow_.data(), shadowWidth_, shadowWidth_, shadowHeight_, 0, 0};
    const window_system::Surface to{
        current_->pixels, screenWidth_, screenWidth_, screenHeight_, 0, 0};
    window_system::ShowAsBlocks(from, area, blockSize_, to);
}

// At the screen's pixel size the program has painted straight into the
// newest frame's buffer; at a larger one into the shadow, whose changes are
// enlarged into that buffer now.
bool Frames::Painted(const RECT* changed, int count, int screenX, int screenY, bool commit) {
    if (!Made()) return true;
    if (blockSize_ > 1 && count > 0 && BufferForNextFrame() == nullptr) return false;
    const int x = screenX / blockSize_, y = screenY / blockSize_;
    for (int i = 0; i < count; ++i) {
        const RECT r{std::max<LONG>(changed[i].left + x, 0), std::max<LONG>(changed[i].top + y, 0),
                     std::min<LONG>(changed[i].right + x, shadowWidth_),
                     std::min<LONG>(changed[i].bottom + y, shadowHeight_)};
        if (r.left >= r.right || r.top >= r.bottom) continue;
        if (blockSize_ > 1) EnlargeIntoCurrent(r);
        Note(damage_, damageWhole_, r);
        // The other buffers now lack what this paint changed.
        for (Buffer& b : buffers_)
            if (&b != current_ && b.buffer != nullptr) Note(b.stale, b.whole, r);
    }
    if (commit) Commit();
    return true;
}

// Commits the newest frame's buffer with what changed since the last
// commit as its damage.
void Frames::Commit() {
    if (current_ == nullptr || current_->busy || (damage_.empty() && !damageWhole_)) return;
    wl_surface_attach(surface_, current_->buffer, 0, 0);
    if (damageWhole_) {
        wl_surface_damage_buffer(surface_, 0, 0, screenWidth_, screenHeight_);
    } else {
        shownDamage_.clear();
        for (const RECT& area : damage_) shownDamage_.push_back(Blocks(area));
        window_system::JoinInBands(shownDamage_);
        for (const RECT& r : shownDamage_)
            wl_surface_damage_buffer(surface_, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    damage_.clear();
    damageWhole_ = false;
    current_->busy = true;
    // The next frame waits until the compositor asks for it.
    if (frameCallback_ == nullptr) {
        frameCallback_ = wl_surface_frame(surface_);
        wl_callback_add_listener(frameCallback_, &FRAME_LISTENER, this);
    }
    wl_surface_commit(surface_);
    wl_display_flush(display_);
}

}  // namespace wayland
