#include "range_pictures/hilbert_curve.h"

#include <array>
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

namespace {

// The curve read from the top, a quarter at a time: in a square turned
// by `state` (0 as is, 1 mirrored on the diagonal, 2 on the other one, 3
// turned half round), quarter q of the curve lies at column and row
// kStep[state][q].x and .y, and is turned by kStep[state][q].state.
struct Step {
  std::uint8_t x;
  std::uint8_t y;
  std::uint8_t state;
};

constexpr std::array<std::array<Step, 4>, 4> kSteps = [] {
  // The quarters of the square as is, and how each is turned.
  constexpr std::uint8_t kX[4] = {0, 0, 1, 1};
  constexpr std::uint8_t kY[4] = {0, 1, 1, 0};
  constexpr std::uint8_t kTurn[4] = {1, 0, 0, 2};
  // Turns one after another: kThen[a][b] is a, then b within it.
  constexpr std::uint8_t kThen[4][4] = {
      {0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};
  std::array<std::array<Step, 4>, 4> steps{};
  for (std::uint8_t state = 0; state < 4; ++state) {
    for (int q = 0; q < 4; ++q) {
      std::uint8_t x = kX[q];
      std::uint8_t y = kY[q];
      switch (state) {
        case 1:
          std::swap(x, y);
          break;
        case 2: {
          const std::uint8_t old_x = x;
          x = static_cast<std::uint8_t>(1 - y);
          y = static_cast<std::uint8_t>(1 - old_x);
          break;
        }
        case 3:
          x = static_cast<std::uint8_t>(1 - x);
          y = static_cast<std::uint8_t>(1 - y);
          break;
        default:
          break;
      }
      steps[state][q] = {x, y, kThen[state][kTurn[q]]};
    }
  }
  return steps;
}();

}  // namespace

Cell CellOnCurve(int order, std::uint64_t index) {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint8_t state = 0;
  for (int level = order - 1; level >= 0; --level) {
    const Step& step = kSteps[state][(index >> (2 * level)) & 3];
    x = x << 1 | step.x;
    y = y << 1 | step.y;
    state = step.state;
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
