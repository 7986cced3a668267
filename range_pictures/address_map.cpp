/*
 * Divides a prefix of the IPv4 space into cells of equally many addresses and spreads address
 * ranges over them. MapViewOf checks the prefix and the size, and MapGrid's constructor relies on
 * those checks without repeating them. CoveredAddresses and MostCovering both walk their ranges
 * through ForEachCellOf, which clips to the view and cuts at cell borders, and both return one
 * entry per cell in curve order.
 */
#include "range_pictures/address_map.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <utility>

#include "range_index/base/error.h"

namespace kavrel {

MapView MapViewOf(std::string_view prefix, int size) {
  if (size < 256 || size > 4096 ||
      !std::has_single_bit(static_cast<unsigned>(size))) {
    RaiseError("The size " + std::to_string(size) +
               " is no power of two from 256 to 4096");
  }
  const std::string text(prefix);
  const std::size_t slash = text.find('/');
  std::optional<std::uint32_t> address;
  int length = -1;
  // One or two digits must follow the slash, so std::stoi can neither throw nor overflow: "/8" and
  // "/08" pass, "/" and "/024" do not.
  if (slash != std::string::npos && slash + 1 < text.size() &&
      text.size() - slash <= 3 &&
      std::all_of(text.begin() + static_cast<std::ptrdiff_t>(slash) + 1,
                  text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    length = std::stoi(text.substr(slash + 1));
    address = ParseAddress(text.substr(0, slash));
  }
  if (!address || text.find(' ') != std::string::npos || length < 0 ||
      length > 24 || length % 2 != 0) {
    RaiseError("\"" + text +
               "\" is no prefix a.b.c.d/n of an even length from 0 to 24");
  }
  // 64 bits, because a /0 has 2^32 addresses. For a /24 this is 256, so the last octet of the base
  // must be 0.
  const std::uint64_t addresses = std::uint64_t{1} << (32 - length);
  if (*address % addresses != 0) {
    RaiseError("\"" + text + "\" has address bits set below its length");
  }
  return {*address, length, size};
}

MapGrid::MapGrid(const MapView& view) : view_(view) {
  // Each level of the curve uses up two address bits and halves the side in pixels, so the scarcer
  // of the two sets the order, and either a cell is one pixel or it holds one address. A /0 at
  // 1024 pixels has orders 16 and 10: 4096 addresses a cell, one pixel each. A /24 has 4 and 10:
  // one address a cell, 64 pixels a side.
  const int address_order = (32 - view.prefix_length) / 2;
  const int pixel_order = std::countr_zero(static_cast<unsigned>(view.size));
  order_ = std::min(address_order, pixel_order);
  cell_addresses_ = std::uint64_t{1} << (2 * (address_order - order_));
  cell_pixels_ = 1 << (pixel_order - order_);
}

AddressRange MapGrid::CellRange(std::uint64_t index) const {
  const std::uint64_t first = view_.base + index * cell_addresses_;
  return {static_cast<std::uint32_t>(first),
          static_cast<std::uint32_t>(first + cell_addresses_ - 1)};
}

namespace {

// Calls visit(cell, addresses) for each cell that `range` shares addresses
// with, and how many, clipped to the view.
template <typename Visit>
void ForEachCellOf(const MapGrid& grid, AddressRange range,
                   const Visit& visit) {
  const std::uint64_t view_first = grid.addresses().first;
  const std::uint64_t view_last = grid.addresses().last;
  const std::uint64_t first = std::max<std::uint64_t>(range.first, view_first);
  const std::uint64_t last = std::min<std::uint64_t>(range.last, view_last);
  if (first > last) return;
  for (std::uint64_t at = first; at <= last;) {
    const std::uint64_t cell = (at - view_first) / grid.cell_addresses();
    const std::uint64_t cell_last =
        view_first + (cell + 1) * grid.cell_addresses() - 1;
    const std::uint64_t end = std::min(last, cell_last);
    visit(cell, end - at + 1);
    at = end + 1;
  }
}

}  // namespace

std::vector<std::uint32_t> CoveredAddresses(
    const MapGrid& grid, std::span<const AddressRange> merged) {
  std::vector<std::uint32_t> covered(grid.cell_count(), 0);
  for (const AddressRange& range : merged) {
    ForEachCellOf(grid, range, [&](std::uint64_t cell, std::uint64_t count) {
      covered[cell] += static_cast<std::uint32_t>(count);
    });
  }
  return covered;
}

std::vector<std::uint32_t> MostCovering(const MapGrid& grid,
                                        std::span<const PlaceSpan> spans) {
  std::vector<std::uint32_t> most(grid.cell_count(), kNoPlace);
  // The places of the cell being counted, and their addresses.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> counts;
  // UINT64_MAX means that no cell is being counted yet.
  std::uint64_t counting = UINT64_MAX;
  const auto settle = [&] {
    if (counting == UINT64_MAX) return;
    std::uint32_t best = kNoPlace;
    std::uint64_t best_count = 0;
    for (const auto& [place, count] : counts) {
      // A tie goes to the lower number whatever order the places came in: 100 addresses each for
      // places 5 and 2 give 2.
      if (count > best_count || (count == best_count && place < best)) {
        best = place;
        best_count = count;
      }
    }
    most[counting] = best;
    counts.clear();
  };
  for (const PlaceSpan& span : spans) {
    ForEachCellOf(
        grid, span.range, [&](std::uint64_t cell, std::uint64_t count) {
          // Ascending spans visit the cells in order, so a new cell means that the one before is
          // complete. Coming back to a settled cell would overwrite its result.
          if (cell != counting) {
            settle();
            counting = cell;
          }
          const auto it = std::find_if(
              counts.begin(), counts.end(),
              [&](const auto& entry) { return entry.first == span.place; });
          if (it == counts.end()) {
            counts.emplace_back(span.place, count);
          } else {
            it->second += count;
          }
        });
  }
  // No further cell follows to settle the last one.
  settle();
  return most;
}

}  // namespace kavrel
