#include "range_index/range_union.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <string>

#include "range_index/radix_sort.h"
#include "range_index/sort_by_first.h"
#include "range_index/vector_state.h"

namespace kavrel {

namespace {

// Appends `sorted` (ascending by first address) to `merged`, joining
// overlapping and adjacent ranges.
void AppendMerged(std::span<const AddressRange> sorted,
                  std::vector<AddressRange>& merged) {
  for (const AddressRange& range : sorted) {
    // Overlapping, or adjacent: the last one ends just before this begins.
    if (!merged.empty() &&
        std::uint64_t{range.first} <= std::uint64_t{merged.back().last} + 1) {
      merged.back().last = std::max(merged.back().last, range.last);
    } else {
      merged.push_back(range);
    }
  }
}

}  // namespace

std::vector<AddressRange> MergeAddressRanges(std::vector<AddressRange> ranges) {
  RadixSortByKey(ranges, [](const AddressRange& range) { return range.first; });
  std::vector<AddressRange> merged;
  AppendMerged(ranges, merged);
  return merged;
}

RangeUnion MergeRanges(const RangeList& ranges) {
  ClearUpperVectorState();
  // A large pick is read and sorted in two halves at once, each of which
  // also merges its part of the sorted ranges; the second's then joins the
  // first's.
  struct Part {
    std::uint64_t skipped = 0;
    std::optional<std::uint32_t> first_skipped;
    std::vector<AddressRange> merged;
  };
  std::array<Part, 2> parts;
  // Room for every range in each part, so that neither grows by copying,
  // nor the first when the second joins it; pages never written cost
  // nothing.
  for (Part& part : parts) part.merged.reserve(ranges.size());
  ReadSortedByFirst<AddressRange>(
      ranges.size(),
      [&ranges, &parts](int half, std::size_t begin, std::size_t end,
                        auto& append) {
        Part& part = parts[half];
        RangeBuffer buffer;
        ranges.ForEachPositionIn(begin, end, [&](std::uint32_t position) {
          if (auto range = ranges.AddressRangeOf(position, buffer)) {
            append(*range);
          } else if (part.skipped++ == 0) {
            part.first_skipped = position;
          }
        });
      },
      [](const AddressRange& range) { return range.first; },
      [&parts](int half, std::span<const AddressRange> run, std::size_t,
               std::uint32_t) { AppendMerged(run, parts[half].merged); });

  RangeUnion result;
  result.skipped = parts[0].skipped + parts[1].skipped;
  result.first_skipped =
      parts[0].first_skipped ? parts[0].first_skipped : parts[1].first_skipped;
  result.merged = std::move(parts[0].merged);
  AppendMerged(parts[1].merged, result.merged);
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

std::vector<AddressRange> SubtractRanges(std::span<const AddressRange> from,
                                         std::span<const AddressRange> out) {
  std::vector<AddressRange> left;
  std::size_t j = 0;
  for (const AddressRange& range : from) {
    // 64 bits: the space's last address ends at 2^32.
    std::uint64_t first = range.first;
    const std::uint64_t last = range.last;
    while (j < out.size() && out[j].last < first) ++j;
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

RangeUnion MergeRangesExcept(const RangeList& taken,
                             const RangeList& excepted) {
  RangeUnion left = MergeRanges(taken);
  if (excepted.empty()) return left;
  left.merged = SubtractRanges(left.merged, MergeRanges(excepted).merged);
  left.distinct_addresses = 0;
  for (const AddressRange& range : left.merged) {
    left.distinct_addresses += range.size();
  }
  return left;
}

}  // namespace kavrel
