/*
 * Puts IPv4 ranges into ascending order with overlapping and adjacent ones joined, the form that
 * the subtracting, counting and block-listing functions here take for granted. They do not check
 * it, so ranges in any other order go through MergeAddressRanges first.
 */
#include "range_index/addresses/interval_union.h"

#include <algorithm>

#include "range_index/base/radix_sort.h"

namespace kavrel {

void AppendMerged(std::span<const AddressRange> sorted,
                  std::vector<AddressRange>& merged) {
  AppendMergedRanges(sorted, merged);
}

std::vector<AddressRange> MergeAddressRanges(std::vector<AddressRange> ranges) {
  // A database's lines are mostly in address order already.
  if (!std::is_sorted(ranges.begin(), ranges.end(),
                      [](const AddressRange& a, const AddressRange& b) {
                        // Comparing first addresses alone is enough: where ranges share a start,
                        // merging keeps the greater last address in whatever order they come.
                        return a.first < b.first;
                      })) {
    RadixSortByKey(ranges,
                   [](const AddressRange& range) { return range.first; });
  }
  std::vector<AddressRange> merged;
  AppendMerged(ranges, merged);
  return merged;
}

std::vector<CidrBlock> CidrBlocks(std::span<const AddressRange> merged) {
  std::vector<CidrBlock> blocks;
  ForEachCidrBlock(
      merged, [&blocks](const CidrBlock& block) { blocks.push_back(block); });
  return blocks;
}

std::uint64_t CountCidrBlocks(std::span<const AddressRange> merged) {
  return CountCidrOf(merged);
}

std::vector<AddressRange> SubtractRanges(std::span<const AddressRange> from,
                                         std::span<const AddressRange> out) {
  return SubtractSortedRanges(from, out);
}

}  // namespace kavrel
