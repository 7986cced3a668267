#include "range_index/range_union.h"

#include <algorithm>
#include <string>

#include "range_index/radix_sort.h"

namespace kavrel {

std::vector<AddressRange> MergeAddressRanges(std::vector<AddressRange> ranges) {
  RadixSortByKey(ranges, [](const AddressRange& range) { return range.first; });
  std::vector<AddressRange> merged;
  for (const AddressRange& range : ranges) {
    // Overlapping, or adjacent: the last one ends just before this begins.
    if (!merged.empty() &&
        std::uint64_t{range.first} <= std::uint64_t{merged.back().last} + 1) {
      merged.back().last = std::max(merged.back().last, range.last);
    } else {
      merged.push_back(range);
    }
  }
  return merged;
}

RangeUnion MergeRanges(const RangeList& ranges) {
  RangeUnion result;
  std::vector<AddressRange> read;
  read.reserve(ranges.size());
  RangeBuffer buffer;
  ranges.ForEachPosition([&](std::uint32_t position) {
    if (auto range = ranges.AddressRangeOf(position, buffer)) {
      read.push_back(*range);
    } else {
      if (result.skipped++ == 0) result.first_skipped = position;
    }
  });
  result.merged = MergeAddressRanges(std::move(read));
  for (const AddressRange& range : result.merged) {
    result.distinct_addresses += range.size();
  }
  return result;
}

std::vector<CidrBlock> CidrBlocks(std::span<const AddressRange> merged) {
  std::vector<CidrBlock> blocks;
  ForEachCidrBlock(
      merged, [&blocks](const CidrBlock& block) { blocks.push_back(block); });
  return blocks;
}

std::uint64_t CountCidrBlocks(std::span<const AddressRange> merged) {
  std::uint64_t count = 0;
  ForEachCidrBlock(merged, [&count](const CidrBlock&) { ++count; });
  return count;
}

}  // namespace kavrel
