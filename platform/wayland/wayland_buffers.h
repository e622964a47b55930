// The Wayland back end's pixels on their way to the compositor: the
// shared-memory buffers the program's frames are painted into, what each
// lacks of the newest frame, the damage of the next commit and the call
// for the next frame. The back end (wayland_backend.h) keeps one, as it
// keeps its input and its outputs apart.
#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/window_system.h"

namespace wayland {

// One of the buffers the compositor reads the window's pixels from, in a
// shared-memory pool of its own.
struct Buffer {
    wl_buffer* buffer = nullptr;
    uint32_t* pixels = nullptr;
    size_t bytes = 0;
    // Held by the compositor from its attach until its release: not to be
    // written meanwhile.
    bool busy = false;
    // Where it differs from the newest frame (in another buffer), in the
    // window's pixels; `whole` when all of it is out of date.
    std::vector<RECT> stale;
    bool whole = true;
};

class Frames {
  public:
    Frames() = default;
    Frames(const Frames&) = delete;
    Frames& operator=(const Frames&) = delete;
    ~Frames();

    // The connection, its shared memory and the surface the frames are
    // committed to, once the compositor has given them.
    void Use(wl_display* display, wl_shm* shm, wl_surface* surface);

    // Buffers for a screen of `width` x `height` device pixels at the
    // outputs' `scale`, and a shadow for the block size taken; false when
    // the compositor's shared memory cannot be had.
    bool Make(int width, int height, int scale);
    void Free();
    // Lets go of the buffers and the call for a frame, before the
    // connection closes.
    void Release();
    bool TakeBlockSize(int size);
    int BlockSize() const { return blockSize_; }
    bool Made() const { return buffers_[0].pixels != nullptr; }

    // Where the program paints its next frame: the buffer of the newest
    // frame, or at a larger pixel size the shadow of its pixels; client
    // pixel (0, 0) at screen pixel (screenX, screenY). An empty surface
    // when the connection was lost waiting for a buffer.
    window_system::Surface PaintTarget(int screenX, int screenY);
    // A paint of the window at screen pixel (screenX, screenY) changed
    // `changed`; it is committed at once unless `commit` is false (then
    // with the next that may).
    bool Painted(const RECT* changed, int count, int screenX, int screenY, bool commit);
    // The next commit damages the whole surface.
    void DamageWhole() { damageWhole_ = true; }
    // Whether the compositor has yet to ask for the next frame.
    bool FrameAwaited() const { return frameCallback_ != nullptr; }

    // The compositor's events, from the listeners.
    void Released(wl_buffer* buffer);
    void FrameDone(wl_callback* callback);

  private:
    bool MakeBuffer(Buffer& b);
    Buffer* BufferForNextFrame();
    void EnlargeIntoCurrent(const RECT& area);
    RECT Blocks(const RECT& area) const;
    void Commit();

    wl_display* display_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_surface* surface_ = nullptr;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    int scale_ = 1;
    // The window's pixels are `blockSize_` device pixels a side; its size in
    // them is the screen's at 1. Above 1 it paints into the shadow, which is
    // of them, and they are enlarged into a buffer.
    int blockSize_ = 1;
    int shadowWidth_ = 0;
    int shadowHeight_ = 0;
    std::vector<uint32_t> shadow_;
    // Two buffers, and a spare made only when the compositor holds both.
    Buffer buffers_[3];
    // The buffer that holds the newest frame whole, committed or not.
    Buffer* current_ = nullptr;
    // Painted since the last commit: what the next commit damages.
    std::vector<RECT> damage_;
    // The commit's damage as the compositor is told it, in device pixels.
    std::vector<RECT> shownDamage_;
    bool damageWhole_ = true;
    // Asked with the last frame shown: done when the compositor wants the
    // next one.
    wl_callback* frameCallback_ = nullptr;
};

}  // namespace wayland
