// The union of a pick's ranges: the addresses that any of them covers, as
// ascending ranges none of which overlap or touch, their number, and the
// fewest CIDR blocks that cover exactly the same addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "range_index/addresses/address_range.h"
#include "range_index/addresses/interval_union.h"
#include "range_index/records/range_selection.h"

namespace kavrel {

struct RangeUnion {
  // Ascending; no two overlap or are adjacent.
  std::vector<AddressRange> merged;
  // The addresses of `merged`: never more than the sum of the ranges'
  // sizes, and equal to it when no two ranges overlap.
  std::uint64_t distinct_addresses = 0;
  // The ranges that are no range (the count stops at the first), left out
  // of the union, and the record position of the first of them.
  std::uint64_t skipped = 0;
  std::optional<std::uint32_t> first_skipped;
};

// The union of the ranges of `ranges`. Takes time linear in their number.
RangeUnion MergeRanges(const RangeList& ranges);

// The union of the ranges of all of `records`.
RangeUnion MergeAllRanges(const RecordList& records);

// The union of `taken` less the addresses of `excepted`'s union: its
// merged ranges and distinct addresses are those left; what it skipped is
// what `taken` skipped.
RangeUnion MergeRangesExcept(const RangeList& taken, const RangeList& excepted);

}  // namespace kavrel
