#include "platform/core/damage_bands.h"

#include <algorithm>

namespace window_system {
namespace {

LONG BandOf(const RECT& area) {
    return area.top / DAMAGE_BAND_ROWS;
}

// Puts the areas in order of band, and left to right within a band. A
// paint's changes come row after row, so bands are usually in order
// already: then only each band's few areas are sorted, not the whole list.
// One order for both sorts, so that the page holds one copy of the sort.
void SortByBandAndLeft(std::vector<RECT>& areas) {
    const auto inOrder = [](const RECT& a, const RECT& b) {
        return BandOf(a) != BandOf(b) ? BandOf(a) < BandOf(b) : a.left < b.left;
    };
    const auto byBand = [](const RECT& a, const RECT& b) { return BandOf(a) < BandOf(b); };
    if (!std::is_sorted(areas.begin(), areas.end(), byBand)) {
        std::sort(areas.begin(), areas.end(), inOrder);
        return;
    }
    for (auto first = areas.begin(); first != areas.end();) {
        const LONG band = BandOf(*first);
        const auto last =
            std::find_if(first, areas.end(), [band](const RECT& r) { return BandOf(r) != band; });
        std::sort(first, last, inOrder);
        first = last;
    }
}

}  // namespace

void JoinInBands(std::vector<RECT>& areas) {
    SortByBandAndLeft(areas);
    size_t kept = 0;
    for (size_t i = 0; i < areas.size(); ++i) {
        const RECT r = areas[i];
        if (kept > 0 && BandOf(areas[kept - 1]) == BandOf(r) &&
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
