#include "range_index/coverage/range_union.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <string>

#include "range_index/base/sort_by_first.h"
#include "range_index/base/vector_state.h"

namespace kavrel {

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
      ranges.size(), 2,
      [&ranges, &parts](unsigned half, std::size_t begin, std::size_t end,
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
      [&parts](unsigned half, std::span<const AddressRange> run, std::size_t,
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

RangeUnion MergeAllRanges(const RecordList& records) {
  const RecordRun everything{0, static_cast<std::uint32_t>(records.size())};
  return MergeRanges(RangeList(records, std::span(&everything, 1)));
}

}  // namespace kavrel
