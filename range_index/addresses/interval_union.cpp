#include "range_index/addresses/interval_union.h"

#include "range_index/base/radix_sort.h"

namespace kavrel {

void AppendMerged(std::span<const AddressRange> sorted,
                  std::vector<AddressRange>& merged) {
  for (const AddressRange& range : sorted) {
    // Overlapping, or adjacent: the last one ends just before this begins.
    if (!merged.empty() &&
        std::uint64_t{range.first} <= std::uint64_t{merged.back().last} + 1) {
      // The maximum keeps 10-50 whole when 20-30, which lies inside it, follows.
      merged.back().last = std::max(merged.back().last, range.last);
    } else {
      merged.push_back(range);
    }
  }
}

std::vector<AddressRange> MergeAddressRanges(std::vector<AddressRange> ranges) {
  RadixSortByKey(ranges, [](const AddressRange& range) { return range.first; });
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
  // As ForEachCidrBlock finds them: one block for each bit of the
  // distances from the first address to the middle and from the middle to
  // the end.
  std::uint64_t count = 0;
  for (const AddressRange& range : merged) {
    const std::uint64_t first = range.first;
    const std::uint64_t end = std::uint64_t{range.last} + 1;
    const std::uint64_t size = end - first;
    // Split at a middle, the aligned block 0-7 would count as two. Single addresses also stop
    // here, so `h` below is at least 1.
    if (std::has_single_bit(size) && first % size == 0) {
      ++count;
      continue;
    }
    const int h = std::bit_width(first ^ (end - 1));
    // For 1-6, `h` is 3 and the middle 4; distances 3 and 3 have two bits each, giving four
    // blocks: 1, 2-3, 4-5, 6.
    const std::uint64_t middle = (end - 1) >> (h - 1) << (h - 1);
    count += static_cast<std::uint64_t>(std::popcount(middle - first) +
                                        std::popcount(end - middle));
  }
  return count;
}

std::vector<AddressRange> SubtractRanges(std::span<const AddressRange> from,
                                         std::span<const AddressRange> out) {
  std::vector<AddressRange> left;
  std::size_t j = 0;
  for (const AddressRange& range : from) {
    // 64 bits: the space's last address ends at 2^32.
    std::uint64_t first = range.first;
    const std::uint64_t last = range.last;
    while (j < out.size() && out[j].last < first) ++j;
    // `k` scans ahead while `j` stays, because one removed range can cut several: 5-25 taken from
    // 0-10 and 20-30 leaves 0-4 and 26-30.
    for (std::size_t k = j; k < out.size() && out[k].first <= last; ++k) {
      if (out[k].first > first) {
        left.push_back({static_cast<std::uint32_t>(first), out[k].first - 1});
      }
      first = std::max<std::uint64_t>(first, std::uint64_t{out[k].last} + 1);
    }
    if (first <= last) {
      left.push_back({static_cast<std::uint32_t>(first),
                      static_cast<std::uint32_t>(last)});
    }
  }
  return left;
}

}  // namespace kavrel
