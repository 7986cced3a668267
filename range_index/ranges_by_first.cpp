#include "range_index/ranges_by_first.h"

#include <algorithm>
#include <span>

#include "range_index/sort_by_first.h"

namespace kavrel {

RangesByFirst SortRangesByFirst(const RecordList& records) {
  RangesByFirst sorted;
  // Room for every record, written by the two halves, and cut to the
  // ranges read at the end.
  sorted.firsts.resize(records.size());
  sorted.max_last.resize(records.size());
  std::size_t second_part = 0;
  sorted.ranges = ReadSortedByFirst<IndexedRange>(
      records.size(),
      [&records](int, std::size_t begin, std::size_t end, IndexedRange* out) {
        RangeBuffer buffer;
        for (auto position = static_cast<std::uint32_t>(begin); position < end;
             ++position) {
          if (const auto range = records.AddressRangeOf(position, buffer)) {
            *out++ = IndexedRange{*range, position};
          }
        }
        return out;
      },
      [](const IndexedRange& range) { return range.range.first; },
      [&sorted, &second_part](int half, std::span<const IndexedRange> part,
                              std::size_t begin) {
        if (half == 1) second_part = begin;
        std::uint32_t max_last = 0;
        for (std::size_t i = 0; i < part.size(); ++i) {
          max_last = std::max(max_last, part[i].range.last);
          sorted.max_last[begin + i] = max_last;
          sorted.firsts[begin + i] = part[i].range.first;
        }
      });
  const std::size_t total = sorted.ranges.size();
  sorted.firsts.resize(total);
  sorted.max_last.resize(total);
  // The second part's running largest takes in the first part's.
  if (second_part > 0) {
    const std::uint32_t first_part_max = sorted.max_last[second_part - 1];
    for (std::size_t i = second_part;
         i < total && sorted.max_last[i] < first_part_max; ++i) {
      sorted.max_last[i] = first_part_max;
    }
  }
  return sorted;
}

}  // namespace kavrel
