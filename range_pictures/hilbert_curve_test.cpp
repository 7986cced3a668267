#include "range_pictures/hilbert_curve.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>

namespace kavrel {
namespace {

TEST(HilbertCurveTest, NeighbouringNumbersAreNeighbouringCellsAndIndexInverts) {
  EXPECT_EQ(CellOnCurve(0, 0), (Cell{0, 0}));
  for (const int order : {1, 2, 5, 8}) {
    SCOPED_TRACE(order);
    const std::uint64_t cells = std::uint64_t{1} << (2 * order);
    std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
    Cell previous = CellOnCurve(order, 0);
    EXPECT_EQ(previous, (Cell{0, 0}));
    for (std::uint64_t index = 0; index < cells; ++index) {
      const Cell cell = CellOnCurve(order, index);
      ASSERT_LT(cell.x, 1u << order);
      ASSERT_LT(cell.y, 1u << order);
      EXPECT_TRUE(seen.insert({cell.x, cell.y}).second);
      EXPECT_EQ(IndexOnCurve(order, cell), index);
      if (index > 0) {
        EXPECT_EQ(
            std::abs(static_cast<int>(cell.x) - static_cast<int>(previous.x)) +
                std::abs(static_cast<int>(cell.y) -
                         static_cast<int>(previous.y)),
            1);
      }
      previous = cell;
    }
    // From the top left to the top right.
    EXPECT_EQ(previous, (Cell{(1u << order) - 1, 0}));
    // Each cell of the order below is four of this one.
    for (std::uint64_t index = 0; index < cells; ++index) {
      const Cell fine = CellOnCurve(order, index);
      const Cell coarse = CellOnCurve(order - 1, index / 4);
      ASSERT_EQ((Cell{fine.x / 2, fine.y / 2}), coarse) << index;
    }
  }
  // The quarters: top left, bottom left, bottom right, top right.
  EXPECT_EQ(CellOnCurve(1, 1), (Cell{0, 1}));
  EXPECT_EQ(CellOnCurve(1, 2), (Cell{1, 1}));
}

}  // namespace
}  // namespace kavrel
