#include "range_index/range_union.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <string>
#include <thread>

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
  // A large pick is read in two halves at once.
  struct Part {
    std::vector<AddressRange> read;
    std::uint64_t skipped = 0;
    std::optional<std::uint32_t> first_skipped;
  };
  const auto read = [&ranges](std::size_t begin, std::size_t end, Part& part) {
    part.read.reserve(end - begin);
    RangeBuffer buffer;
    ranges.ForEachPositionIn(begin, end, [&](std::uint32_t position) {
      if (auto range = ranges.AddressRangeOf(position, buffer)) {
        part.read.push_back(*range);
      } else if (part.skipped++ == 0) {
        part.first_skipped = position;
      }
    });
  };
  constexpr std::size_t kTwoThreadsFrom = std::size_t{1} << 16;
  const std::size_t half =
      ranges.size() >= kTwoThreadsFrom ? ranges.size() / 2 : ranges.size();
  Part first;
  Part second;
  {
    std::jthread helper;
    if (half < ranges.size()) {
      helper = std::jthread(read, half, ranges.size(), std::ref(second));
    }
    read(0, half, first);
  }
  first.read.insert(first.read.end(), second.read.begin(), second.read.end());

  RangeUnion result;
  result.skipped = first.skipped + second.skipped;
  result.first_skipped =
      first.first_skipped ? first.first_skipped : second.first_skipped;
  result.merged = MergeAddressRanges(std::move(first.read));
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
  // As ForEachCidrBlock finds them: one block for each bit of the
  // distances from the first address to the middle and from the middle to
  // the end.
  std::uint64_t count = 0;
  for (const AddressRange& range : merged) {
    const std::uint64_t first = range.first;
    const std::uint64_t end = std::uint64_t{range.last} + 1;
    const std::uint64_t size = end - first;
    if (std::has_single_bit(size) && first % size == 0) {
      ++count;
      continue;
    }
    const int h = std::bit_width(first ^ (end - 1));
    const std::uint64_t middle = (end - 1) >> (h - 1) << (h - 1);
    count += static_cast<std::uint64_t>(std::popcount(middle - first) +
                                        std::popcount(end - middle));
  }
  return count;
}

}  // namespace kavrel
