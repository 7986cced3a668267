#include "range_index/coverage/best_record.h"

#include <algorithm>
#include <queue>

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

std::vector<RecordSpan> BestRecordSpans(
    const RecordList& records, std::uint64_t* skipped,
    std::optional<std::uint32_t>* first_skipped) {
  struct Indexed {
    AddressRange range;
    std::uint32_t position;
  };
  std::vector<Indexed> ranges;
  ranges.reserve(records.size());
  RangeBuffer buffer;
  std::uint64_t left_out = 0;
  std::optional<std::uint32_t> first_left_out;
  for (std::uint32_t position = 0; position < records.size(); ++position) {
    if (const auto range = records.AddressRangeOf(position, buffer)) {
      ranges.push_back({*range, position});
    } else {
      ++left_out;
      if (!first_left_out) first_left_out = position;
    }
  }
  if (skipped != nullptr) *skipped = left_out;
  if (first_skipped != nullptr) *first_skipped = first_left_out;
  std::sort(ranges.begin(), ranges.end(),
            [](const Indexed& a, const Indexed& b) {
              return a.range.first < b.range.first;
            });
  // Every address where the records that hold an address may change: the
  // ranges' firsts and the addresses after their lasts (2^32 at most).
  std::vector<std::uint64_t> cuts;
  cuts.reserve(2 * ranges.size());
  for (const Indexed& indexed : ranges) {
    cuts.push_back(indexed.range.first);
    cuts.push_back(std::uint64_t{indexed.range.last} + 1);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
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
  std::vector<RecordSpan> spans;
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
  return spans;
}

}  // namespace kavrel
