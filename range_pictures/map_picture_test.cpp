/*
 * Checks that a pick painted onto a map of the database alone gives the same pixels as drawing
 * both at once. Random ranges over the address space are folded into each view and filtered back
 * to ascending, separate ones; both routes then get the same ranges, and their image bytes are
 * compared.
 */
#include "range_pictures/map_picture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kavrel {
namespace {

// Ascending ranges, none overlapping or touching, of random sizes.
std::vector<AddressRange> RandomUnion(std::mt19937& random, int count,
                                      std::uint32_t largest) {
  std::vector<AddressRange> ranges;
  std::uint64_t at = random() % 5000;
  for (int i = 0; i < count && at < UINT32_MAX; ++i) {
    const std::uint64_t size = 1 + random() % largest;
    const std::uint64_t last =
        std::min<std::uint64_t>(at + size - 1, UINT32_MAX);
    ranges.push_back(
        {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(last)});
    // The 2 leaves at least one free address between neighbours: after a range ending at 9, the
    // next starts at 11 or later. Being 64 bits wide, `at` can pass UINT32_MAX and end the loop
    // instead of wrapping.
    at = last + 2 + random() % (4 * std::uint64_t{largest});
  }
  return ranges;
}

TEST(MapPictureTest, PaintingAPickOverTheDatabaseMapIsThePickMap) {
  std::mt19937 random(11);
  for (const auto& [prefix, size, largest] :
       std::vector<std::tuple<const char*, int, std::uint32_t>>{
           {"0.0.0.0/0", 256, 1 << 20},
           {"0.0.0.0/0", 512, 1 << 12},
           {"10.0.0.0/8", 256, 700},
           {"10.20.0.0/16", 512, 40}}) {
    SCOPED_TRACE(prefix);
    const MapGrid grid(MapViewOf(prefix, size));
    const std::uint32_t base = grid.view().base;
    std::vector<AddressRange> database = RandomUnion(random, 3000, largest);
    std::vector<AddressRange> pick = RandomUnion(random, 3000, largest);
    // In the view's prefix, shifted there.
    for (auto* ranges : {&database, &pick}) {
      for (AddressRange& range : *ranges) {
        const std::uint64_t span = grid.cell_count() * grid.cell_addresses();
        range.first = base + static_cast<std::uint32_t>(range.first % span);
        range.last = base + static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                range.last % span + 0, span - 1));
      }
      std::vector<AddressRange> kept;
      for (const AddressRange& range : *ranges) {
        // A range that crossed a multiple of `span` now ends before it starts: with a span of
        // 65536, 65530..65540 folds to 65530..4.
        if (range.last < range.first) continue;
        // Folding also breaks the ascending order that PaintPickCells needs. After 100..120 is
        // kept, a range starting at 121 or lower is dropped, one at 122 stays.
        if (!kept.empty() &&
            range.first <= std::uint64_t{kept.back().last} + 1) {
          continue;
        }
        kept.push_back(range);
      }
      *ranges = kept;
    }
    ASSERT_GT(pick.size(), 100u);
    ASSERT_GT(database.size(), 100u);
    const std::vector<std::uint32_t> none(grid.cell_count(), 0);
    const Image expected = PickMap(grid, CoveredAddresses(grid, pick),
                                   CoveredAddresses(grid, database));
    Image painted = PickMap(grid, none, CoveredAddresses(grid, database));
    PaintPickCells(painted, grid, pick);
    EXPECT_EQ(painted.rgb, expected.rgb);
  }
}

}  // namespace
}  // namespace kavrel
