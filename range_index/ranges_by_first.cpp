#include "range_index/ranges_by_first.h"

#include <algorithm>
#include <array>
#include <span>

#include "range_index/sort_by_first.h"

namespace kavrel {
namespace {

// The longest walk back from ranges [begin, end) of `sorted`, as
// RangesByFirst::longest_walk counts it, by `max_last` of ranges [0, end).
std::size_t LongestWalk(std::span<const IndexedRange> sorted,
                        std::span<const std::uint32_t> max_last,
                        std::size_t begin, std::size_t end) {
  // The walk from range k stops at the first range j whose running largest
  // last address reaches k's first address; j and k both move only
  // forward, and the first j is found by a search.
  std::size_t longest = 0;
  if (begin == end) return longest;
  auto stop = static_cast<std::size_t>(
      std::lower_bound(max_last.begin(), max_last.begin() + begin,
                       sorted[begin].range.first) -
      max_last.begin());
  for (std::size_t k = begin; k < end; ++k) {
    while (stop < k && max_last[stop] < sorted[k].range.first) ++stop;
    longest = std::max(longest, k - stop + 1);
  }
  return longest;
}

}  // namespace

RangesByFirst SortRangesByFirst(const RecordList& records) {
  RangesByFirst sorted;
  // Room for every record, written by the two halves, and cut to the
  // ranges read at the end.
  sorted.firsts.resize(records.size());
  sorted.max_last.resize(records.size());
  std::size_t second_part = 0;
  std::array<std::size_t, 2> longest_walks{};
  sorted.ranges = ReadSortedByFirst<IndexedRange>(
      records.size(),
      [&records](int, std::size_t begin, std::size_t end, auto& append) {
        RangeBuffer buffer;
        for (auto position = static_cast<std::uint32_t>(begin); position < end;
             ++position) {
          if (const auto range = records.AddressRangeOf(position, buffer)) {
            append(IndexedRange{*range, position});
          }
        }
      },
      [](const IndexedRange& range) { return range.range.first; },
      [&](int half, std::span<const IndexedRange> part, std::size_t begin) {
        // Each half takes the running largest last address and the longest
        // walk over its own part, as if it began the ranges.
        if (half == 1) second_part = begin;
        std::uint32_t max_last = 0;
        for (std::size_t i = 0; i < part.size(); ++i) {
          max_last = std::max(max_last, part[i].range.last);
          sorted.max_last[begin + i] = max_last;
          sorted.firsts[begin + i] = part[i].range.first;
        }
        longest_walks[static_cast<std::size_t>(half)] = LongestWalk(
            part, std::span(sorted.max_last).subspan(begin, part.size()), 0,
            part.size());
      });
  const std::size_t total = sorted.ranges.size();
  sorted.firsts.resize(total);
  sorted.max_last.resize(total);
  sorted.longest_walk = std::max(longest_walks[0], longest_walks[1]);
  if (second_part == 0) return sorted;
  // The second part takes in the first part's largest last address. Its
  // ranges that begin at or before it may walk back into the first part:
  // their walks are taken again.
  const std::uint32_t first_part_max = sorted.max_last[second_part - 1];
  for (std::size_t i = second_part;
       i < total && sorted.max_last[i] < first_part_max; ++i) {
    sorted.max_last[i] = first_part_max;
  }
  const auto reaching_back = static_cast<std::size_t>(
      std::upper_bound(sorted.firsts.begin() + second_part, sorted.firsts.end(),
                       first_part_max) -
      sorted.firsts.begin());
  sorted.longest_walk = std::max(
      sorted.longest_walk,
      LongestWalk(sorted.ranges, sorted.max_last, second_part, reaching_back));
  return sorted;
}

}  // namespace kavrel
