#include "range_index/coverage/best_record.h"

#include <algorithm>
#include <queue>
#include <span>

#include "range_index/base/radix_sort.h"
#include "range_index/coverage/ranges_by_first.h"

namespace kavrel {

std::optional<std::uint32_t> BestRecord::Find(std::uint32_t address) const {
  positions_.clear();
  lookup_.Find(address, positions_);
  std::optional<std::uint32_t> best;
  std::uint64_t best_size = 0;
  RangeBuffer buffer;
  // In record order: a later range wins only when it is smaller.
  for (std::uint32_t position : positions_) {
    const std::optional<AddressRange> range =
        records_.AddressRangeOf(position, buffer);
    if (range && (!best || range->size() < best_size)) {
      best = position;
      best_size = range->size();
    }
  }
  return best;
}

namespace {

// The ends (last + 1) of `ranges`, ascending.
std::vector<std::uint64_t> SortedEnds(std::span<const IndexedRange> ranges) {
  std::vector<std::uint32_t> lasts;
  lasts.reserve(ranges.size());
  for (const IndexedRange& indexed : ranges) {
    lasts.push_back(indexed.range.last);
  }
  if (lasts.size() > 256) {
    RadixSortByKey(lasts, [](std::uint32_t last) { return last; });
  } else {
    std::sort(lasts.begin(), lasts.end());
  }
  std::vector<std::uint64_t> ends(lasts.begin(), lasts.end());
  for (std::uint64_t& end : ends) ++end;
  return ends;
}

// Appends to `spans` the spans of `ranges` (sorted by first address), each
// of which overlaps one before it but the first: a sweep over every
// address where the ranges that hold an address may change.
void AppendOverlappingSpans(std::span<const IndexedRange> ranges,
                            RecordSpans& spans) {
  // The ranges' firsts and the addresses after their lasts (2^32 at most),
  // both ascending, merged.
  const std::vector<std::uint64_t> ends = SortedEnds(ranges);
  std::vector<std::uint64_t> cuts;
  cuts.reserve(2 * ranges.size());
  for (std::size_t f = 0, e = 0; f < ranges.size() || e < ends.size();) {
    const std::uint64_t cut =
        e == ends.size() ||
                (f < ranges.size() && ranges[f].range.first <= ends[e])
            ? ranges[f++].range.first
            : ends[e++];
    if (cuts.empty() || cuts.back() != cut) cuts.push_back(cut);
  }
  // The ranges that hold the current address, the best on top: the
  // smallest, then the first in record order. Ranges that ended are
  // dropped when they come to the top.
  const auto worse = [&ranges](std::uint32_t a, std::uint32_t b) {
    const std::uint64_t size_a = ranges[a].range.size();
    const std::uint64_t size_b = ranges[b].range.size();
    return size_a != size_b ? size_a > size_b
                            : ranges[a].position > ranges[b].position;
  };
  std::priority_queue<std::uint32_t, std::vector<std::uint32_t>,
                      decltype(worse)>
      holding(worse);
  std::size_t next = 0;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    const std::uint64_t cut = cuts[k];
    while (next < ranges.size() && ranges[next].range.first == cut) {
      holding.push(static_cast<std::uint32_t>(next++));
    }
    while (!holding.empty() && ranges[holding.top()].range.last < cut) {
      holding.pop();
    }
    if (holding.empty()) continue;
    const std::uint32_t position = ranges[holding.top()].position;
    const auto first = static_cast<std::uint32_t>(cut);
    const auto last = static_cast<std::uint32_t>(cuts[k + 1] - 1);
    if (!spans.empty() && spans.back().position == position &&
        std::uint64_t{spans.back().last} + 1 == first) {
      spans.back().last = last;
    } else {
      spans.push_back({first, last, position});
    }
  }
}

}  // namespace

RecordSpans BestRecordSpans(const RecordList& records, std::uint64_t* skipped,
                            std::optional<std::uint32_t>* first_skipped) {
  const RangesByFirst sorted = SortRangesByFirst(records);
  const std::span<const IndexedRange> ranges(sorted.ranges);
  if (skipped != nullptr) *skipped = records.size() - ranges.size();
  if (first_skipped != nullptr) {
    *first_skipped = std::nullopt;
    if (ranges.size() < records.size()) {
      // The first record that ForEachAddressRange passes over.
      std::size_t expected = 0;
      records.ForEachAddressRange(0, records.size(),
                                  [&](std::size_t position, AddressRange) {
                                    if (position == expected) ++expected;
                                  });
      *first_skipped = static_cast<std::uint32_t>(expected);
    }
  }
  // The ranges fall into groups that overlap among themselves and no
  // others; most databases' groups are single ranges, each its own span.
  RecordSpans spans;
  spans.reserve(ranges.size());
  for (std::size_t begin = 0; begin < ranges.size();) {
    std::size_t end = begin + 1;
    while (end < ranges.size() &&
           ranges[end].range.first <= sorted.max_last[end - 1]) {
      ++end;
    }
    if (end == begin + 1) {
      const IndexedRange& alone = ranges[begin];
      spans.push_back({alone.range.first, alone.range.last, alone.position});
    } else {
      AppendOverlappingSpans(ranges.subspan(begin, end - begin), spans);
    }
    begin = end;
  }
  return spans;
}

}  // namespace kavrel
