/*
 * Keeps a record for each bound output, found by proxy for scale and enter events but by global
 * for removal, and works out the largest scale afresh on each call.
 */
#include "platform/wayland/wayland_surface_outputs.h"

#include <algorithm>

namespace wayland {

void SurfaceOutputs::Add(wl_output* output, uint32_t global) {
    outputs_.push_back(Output{output, global, 1, false});
}

// A scale below 1 is stored as 1, so LargestScale gives 0 only when no output is entered.
void SurfaceOutputs::SetScale(wl_output* output, int scale) {
    for (Output& o : outputs_)
        if (o.output == output) o.scale = std::max(scale, 1);
}

void SurfaceOutputs::SetEntered(wl_output* output, bool entered) {
    for (Output& o : outputs_)
        if (o.output == output) o.entered = entered;
}

bool SurfaceOutputs::Remove(uint32_t global, const wl_output* kept) {
    for (auto at = outputs_.begin(); at != outputs_.end(); ++at) {
        if (at->global != global || at->output == kept) continue;
        wl_output_destroy(at->output);
        // Erasing invalidates the iterator, so the loop ends here.
        outputs_.erase(at);
        return true;
    }
    return false;
}

int SurfaceOutputs::LargestScale() const {
    int scale = 0;
    for (const Output& o : outputs_)
        if (o.entered) scale = std::max(scale, o.scale);
    return scale;
}

void SurfaceOutputs::Release() {
    for (const Output& o : outputs_) wl_output_destroy(o.output);
    // Emptied so that the destructor's own call after an earlier Release destroys no proxy twice.
    outputs_.clear();
}

}  // namespace wayland
