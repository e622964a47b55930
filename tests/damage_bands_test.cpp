// The damage a window system tells the compositor or the browser of: the
// changed areas joined into bands of rows, each still covering all it
// stands for.
#include "platform/core/damage_bands.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/lean_frame.h"

namespace {

// An exact match of all four edges, so a joined area that is even one pixel too large fails the
// table test.
bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Shared edges count as inside, so an area that was joined with nothing is covered by its own
// unchanged rectangle.
bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The cases pin the band to an area's top row: tops 15 and 16 stay apart, while 35 and 40 join.
// Within a band the gap decides: 16 to 80 is bridged, 97 to 500 is not.
TEST(DamageBandsTest, AreasJoinWithinTheirBandOnly) {
    struct Case {
        const char* name;
        std::vector<RECT> areas;
        std::vector<RECT> joined;
    };
    // The expected lists are in output order, by band and then from left to right, whatever order
    // the input had.
    const Case cases[] = {
        {"nothing changed", {}, {}},
        {"one band's areas become one",
         {{0, 0, 16, 1}, {80, 3, 96, 4}, {32, 15, 48, 16}},
         {{0, 0, 96, 16}}},
        {"the next band stays apart",
         {{0, 15, 16, 16}, {0, 16, 16, 17}},
         {{0, 15, 16, 16}, {0, 16, 16, 17}}},
        {"in any order",
         {{0, 40, 16, 41}, {0, 2, 16, 3}, {64, 35, 80, 36}},
         {{0, 2, 16, 3}, {0, 35, 80, 41}}},
        {"a tall area keeps its height", {{0, 10, 16, 40}, {32, 12, 48, 13}}, {{0, 10, 48, 40}}},
        {"bands in order, a band's areas not",
         {{500, 0, 516, 1}, {0, 1, 16, 2}, {480, 2, 496, 3}, {0, 16, 16, 17}},
         {{0, 1, 16, 2}, {480, 0, 516, 3}, {0, 16, 16, 17}}},
        {"areas far apart in a band stay apart",
         {{500, 1, 516, 2}, {0, 0, 16, 1}, {80, 2, 96, 3}, {81, 5, 97, 6}},
         {{0, 0, 97, 6}, {500, 1, 516, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // JoinInBands works in place, so it gets a copy of the const case.
        std::vector<RECT> areas = c.areas;
        window_system::JoinInBands(areas);
        // Must stop the test on a mismatch, because the loop below indexes the expected list by
        // the actual size.
        ASSERT_EQ(areas.size(), c.joined.size());
        for (size_t i = 0; i < areas.size(); ++i) EXPECT_TRUE(areas[i] == c.joined[i]) << i;
    }
}

// The animation's own frames: every tile a frame changed lies in the damage,
// and the rectangles of a band lie further apart than the gap.
TEST(DamageBandsTest, EveryChangedTileOfAFrameIsInItsDamage) {
    const int width = 1920, height = 1080;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    LeanScreen lean;
    LeanStart(lean, pixels.data(), width, width, height, 777);
    std::vector<LeanRect> rows;
    int joinedAway = 0;
    for (uint32_t k = 0; k < 40; ++k) {
        LeanFrame(lean, 50 * k);
        LeanTakeTouched(lean, rows);
        // LeanRect holds a corner and a size; the sums turn them into the exclusive right and
        // bottom edges of a RECT.
        std::vector<RECT> changed;
        for (const LeanRect& r : rows)
            changed.push_back(RECT{r.left, r.top, r.left + r.width, r.top + r.height});
        std::vector<RECT> damage = changed;
        window_system::JoinInBands(damage);
        // Comparing neighbours is enough because the result is ordered by band and then by left
        // edge. Starting at 1 skips frames with no damage or a single rectangle.
        for (size_t i = 1; i < damage.size(); ++i) {
            const RECT& a = damage[i - 1];
            const RECT& b = damage[i];
            if (a.top / window_system::DAMAGE_BAND_ROWS == b.top / window_system::DAMAGE_BAND_ROWS)
                EXPECT_GT(b.left - a.right, window_system::DAMAGE_JOIN_GAP) << "frame " << k;
            else
                EXPECT_LT(a.top, b.top) << "frame " << k << ": bands out of order";
        }
        for (const RECT& c : changed) {
            bool covered = false;
            for (const RECT& d : damage) covered = covered || Inside(c, d);
            EXPECT_TRUE(covered) << "frame " << k << ": a tile at " << c.left << "," << c.top;
        }
        // Summed over all 40 frames, since a single frame may have nothing to join. Zero in total
        // would mean the checks above never saw a join.
        joinedAway += static_cast<int>(changed.size() - damage.size());
    }
    LeanStop(lean);
    EXPECT_GT(joinedAway, 0) << "no frame's areas were joined";
}

}  // namespace
