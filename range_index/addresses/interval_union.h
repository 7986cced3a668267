// Sets of IPv4 addresses as ascending intervals: their union, their
// difference and the fewest CIDR blocks that cover them (the algorithms of
// interval_algorithms.h, for AddressRange).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "range_index/addresses/address_range.h"
#include "range_index/addresses/interval_algorithms.h"

namespace kavrel {

// Appends `sorted` (ascending by first address) to `merged` (ascending,
// none overlapping or touching), joining overlapping and adjacent ranges,
// so that `merged` stays so.
void AppendMerged(std::span<const AddressRange> sorted,
                  std::vector<AddressRange>& merged);

// The union of `ranges`, in any order, ascending, none overlapping or touching;
// reorders `ranges`.
std::vector<AddressRange> MergeAddressRanges(std::vector<AddressRange> ranges);

// The addresses of `from` that are not in `out`, both ascending, none
// overlapping or touching,, in the same form. Takes
// time linear in their sizes.
std::vector<AddressRange> SubtractRanges(std::span<const AddressRange> from,
                                         std::span<const AddressRange> out);

// An address block a.b.c.d/n: the 2^(32-n) addresses from `address` on,
// whose low 32-n bits are zero.
struct CidrBlock {
  std::uint32_t address;
  std::uint8_t prefix_length;  // 0 to 32

  AddressRange range() const {
    const std::uint64_t size = std::uint64_t{1} << (32 - prefix_length);
    return {address, static_cast<std::uint32_t>(address + size - 1)};
  }
  friend bool operator==(const CidrBlock&, const CidrBlock&) = default;
};

// Calls visit(block) with each of the fewest CIDR blocks that cover exactly
// the addresses of `merged` (ascending, none
// overlapping or touching), ascending. A
// union of ranges with arbitrary ends has ten times as many blocks as
// ranges: visiting them keeps none in memory.
template <typename Visit>
void ForEachCidrBlock(std::span<const AddressRange> merged, Visit visit) {
  ForEachCidrOf(merged, [&visit](std::uint32_t address, int prefix_length) {
    visit(CidrBlock{address, static_cast<std::uint8_t>(prefix_length)});
  });
}

// The blocks of ForEachCidrBlock, in a vector.
std::vector<CidrBlock> CidrBlocks(std::span<const AddressRange> merged);

// The number of blocks of ForEachCidrBlock.
std::uint64_t CountCidrBlocks(std::span<const AddressRange> merged);

}  // namespace kavrel
