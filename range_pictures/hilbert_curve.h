// The Hilbert curve that maps of the IPv4 space are drawn on: the cells of
// a square of 2^order by 2^order, numbered along the curve so that cells
// of neighbouring numbers are neighbours. Cell 0 is the top left one and
// the last the top right one; the four quarters come top left, bottom
// left, bottom right, top right, as the well-known maps of the Internet
// lay out the /2s. The curve of each order refines the one before (its
// cells 4i to 4i + 3 fill cell i of the order below), so that a prefix
// has the same place and shape at any size.
#pragma once

#include <cstdint>

namespace kavrel {

struct Cell {
  std::uint32_t x;  // column, from the left
  std::uint32_t y;  // row, from the top
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The cell of number `index` (below 4^order) on the curve of `order`
// (at most 16).
Cell CellOnCurve(int order, std::uint64_t index);

// The number of `cell` on the curve of `order`: CellOnCurve's inverse.
std::uint64_t IndexOnCurve(int order, Cell cell);

}  // namespace kavrel
