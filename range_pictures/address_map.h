// The cells of a map of the IPv4 space: the addresses of a prefix of even
// length laid on the Hilbert curve in a square of pixels, each cell a run
// of consecutive addresses (a /24 of the whole space at 4096 pixels; one
// address, or a square of pixels an address, for small prefixes). The map
// knows the IPv4 space alone: a database's IPv6 ranges are not drawn.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "range_index/addresses/address_range.h"
#include "range_pictures/hilbert_curve.h"

namespace kavrel {

// What a map shows: the prefix base/prefix_length in a square of `size`
// pixels a side.
struct MapView {
  std::uint32_t base = 0;
  int prefix_length = 0;  // even, from 0 to 24
  int size = 1024;        // a power of two, from 256 to 4096
};

// The view of the prefix "a.b.c.d/n" at `size` pixels. Throws Error for a
// prefix that is none, of an odd length or longer than /24, or whose address
// has bits set below its length, and for a size that is no power of two
// from 256 to 4096.
MapView MapViewOf(std::string_view prefix, int size);

class MapGrid {
 public:
  explicit MapGrid(const MapView& view);

  // The curve's order: 4^order cells, 2^order a side.
  int order() const { return order_; }
  std::uint64_t cell_count() const { return std::uint64_t{1} << (2 * order_); }
  // The addresses of a cell, and its pixels a side.
  std::uint64_t cell_addresses() const { return cell_addresses_; }
  int cell_pixels() const { return cell_pixels_; }
  const MapView& view() const { return view_; }

  // The addresses of the view.
  AddressRange addresses() const {
    return {view_.base, static_cast<std::uint32_t>(
                            view_.base + cell_count() * cell_addresses_ - 1)};
  }
  // The addresses of cell number `index` on the curve.
  AddressRange CellRange(std::uint64_t index) const;
  // The cell that holds `address`, which must be in the view's prefix.
  std::uint64_t CellOf(std::uint32_t address) const {
    return (address - view_.base) / cell_addresses_;
  }

 private:
  MapView view_;
  int order_;
  std::uint64_t cell_addresses_;
  int cell_pixels_;
};

// How many addresses of `merged` (ascending, none overlapping) each cell
// holds, by the cell's number on the curve.
std::vector<std::uint32_t> CoveredAddresses(
    const MapGrid& grid, std::span<const AddressRange> merged);

// A run of addresses of one place, by the place's number.
struct PlaceSpan {
  AddressRange range;
  std::uint32_t place;
};

// No place holds an address of the cell.
inline constexpr std::uint32_t kNoPlace = UINT32_MAX;

// The place that holds the most addresses of each cell, by the cell's
// number (kNoPlace for none), of `spans`, ascending and none overlapping;
// among equals the lowest number.
std::vector<std::uint32_t> MostCovering(const MapGrid& grid,
                                        std::span<const PlaceSpan> spans);

}  // namespace kavrel
