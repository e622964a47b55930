// The outputs the Wayland back end's surface may be shown on, a record for
// each: its global, its scale and whether the surface is on it. The back
// end (wayland_backend.h) keeps them apart from its frames and its input.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <vector>

namespace wayland {

class SurfaceOutputs {
  public:
    SurfaceOutputs() = default;
    SurfaceOutputs(const SurfaceOutputs&) = delete;
    SurfaceOutputs& operator=(const SurfaceOutputs&) = delete;
    ~SurfaceOutputs() { Release(); }

    // An output bound from the global `global`, at scale 1, the surface not
    // on it yet.
    void Add(wl_output* output, uint32_t global);
    void SetScale(wl_output* output, int scale);
    void SetEntered(wl_output* output, bool entered);
    // Lets go of the output of `global` unless it is `kept`; answers
    // whether there was one.
    bool Remove(uint32_t global, const wl_output* kept);
    // The largest scale of the outputs the surface is on; 0 when it is on
    // none.
    int LargestScale() const;
    // Lets go of every output, before the connection closes.
    void Release();

  private:
    struct Output {
        wl_output* output;
        uint32_t global;
        int scale;
        bool entered;
    };
    std::vector<Output> outputs_;
};

}  // namespace wayland
