#include "range_pictures/hilbert_curve.h"

#include <utility>

namespace kavrel {
namespace {

// Turns the quadrant of side `side` as the curve enters it.
void Rotate(std::uint32_t side, std::uint32_t& x, std::uint32_t& y,
            std::uint32_t rx, std::uint32_t ry) {
  if (ry != 0) return;
  if (rx == 1) {
    x = side - 1 - x;
    y = side - 1 - y;
  }
  std::swap(x, y);
}

}  // namespace

Cell CellOnCurve(int order, std::uint64_t index) {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  for (std::uint32_t side = 1; side < (std::uint32_t{1} << order); side *= 2) {
    const auto rx = static_cast<std::uint32_t>(1 & (index / 2));
    const auto ry = static_cast<std::uint32_t>(1 & (index ^ rx));
    Rotate(side, x, y, rx, ry);
    x += side * rx;
    y += side * ry;
    index /= 4;
  }
  return {x, y};
}

std::uint64_t IndexOnCurve(int order, Cell cell) {
  std::uint32_t x = cell.x;
  std::uint32_t y = cell.y;
  const std::uint32_t whole = std::uint32_t{1} << order;
  std::uint64_t index = 0;
  for (std::uint32_t side = whole / 2; side > 0; side /= 2) {
    const std::uint32_t rx = (x & side) > 0 ? 1 : 0;
    const std::uint32_t ry = (y & side) > 0 ? 1 : 0;
    index += std::uint64_t{side} * side * ((3 * rx) ^ ry);
    Rotate(whole, x, y, rx, ry);
  }
  return index;
}

}  // namespace kavrel
