#include "platform/core/damage_bands.h"

#include <algorithm>

namespace window_system {

void JoinInBands(std::vector<RECT>& areas) {
    std::sort(areas.begin(), areas.end(), [](const RECT& a, const RECT& b) {
        const LONG bandA = a.top / DAMAGE_BAND_ROWS, bandB = b.top / DAMAGE_BAND_ROWS;
        return bandA != bandB ? bandA < bandB : a.left < b.left;
    });
    size_t kept = 0;
    for (size_t i = 0; i < areas.size(); ++i) {
        const RECT r = areas[i];
        if (kept > 0 && areas[kept - 1].top / DAMAGE_BAND_ROWS == r.top / DAMAGE_BAND_ROWS &&
            r.left - areas[kept - 1].right <= DAMAGE_JOIN_GAP) {
            RECT& band = areas[kept - 1];
            band.left = std::min(band.left, r.left);
            band.top = std::min(band.top, r.top);
            band.right = std::max(band.right, r.right);
            band.bottom = std::max(band.bottom, r.bottom);
        } else {
            areas[kept++] = r;
        }
    }
    areas.resize(kept);
}

}  // namespace window_system
