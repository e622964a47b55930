#include "platform/core/damage_bands.h"

#include <algorithm>

namespace window_system {

void JoinInBands(std::vector<RECT>& areas) {
    std::sort(areas.begin(), areas.end(),
              [](const RECT& a, const RECT& b) { return a.top < b.top; });
    size_t kept = 0;
    for (size_t i = 0; i < areas.size(); ++i) {
        const RECT r = areas[i];
        if (kept > 0 && areas[kept - 1].top / DAMAGE_BAND_ROWS == r.top / DAMAGE_BAND_ROWS) {
            RECT& band = areas[kept - 1];
            band.left = std::min(band.left, r.left);
            band.right = std::max(band.right, r.right);
            band.bottom = std::max(band.bottom, r.bottom);
        } else {
            areas[kept++] = r;
        }
    }
    areas.resize(kept);
}

}  // namespace window_system
