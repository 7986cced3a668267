#include "range_index/coverage/ranges_by_first.h"

#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <vector>

#include "range_index/base/in_parallel.h"
#include "range_index/base/sort_by_first.h"

namespace kavrel {
namespace {

// The walks back from ranges k, k + 1, ... of the sorted ranges, as
// RangesByFirst::longest_walk counts them: the walk from k stops at the
// first range whose running largest last address reaches k's first
// address. Both move only forward.
struct Walks {
  std::size_t stop = 0;  // where the last walk taken stopped
  std::size_t longest = 0;

  void Take(std::size_t k, std::uint32_t first,
            std::span<const std::uint32_t> max_last) {
    while (stop < k && max_last[stop] < first) ++stop;
    longest = std::max(longest, k - stop + 1);
  }
};

// The longest walk back from ranges [begin, end) of `sorted`, by `max_last`
// of ranges [0, end).
std::size_t LongestWalk(std::span<const IndexedRange> sorted,
                        std::span<const std::uint32_t> max_last,
                        std::size_t begin, std::size_t end) {
  if (begin == end) return 0;
  // The first walk's stop is found by a search.
  Walks walks{static_cast<std::size_t>(
      std::lower_bound(max_last.begin(), max_last.begin() + begin,
                       sorted[begin].range.first) -
      max_last.begin())};
  for (std::size_t k = begin; k < end; ++k) {
    walks.Take(k, sorted[k].range.first, max_last);
  }
  return walks.longest;
}

// The fewest and most entries of an index by high bits: a block of first
// addresses (see ReadSortedByFirst) holds whole entries.
constexpr int kMostShift = kBlockBits;
constexpr int kLeastShift = 16;

// Sets index_of_high (see RangesByFirst) for the high bits of `block`,
// whose ranges are `run`, at index `begin`.
void FillIndexOfHigh(std::span<const IndexedRange> run, std::size_t begin,
                     std::uint32_t block, int shift,
                     UnfilledLargeVector<std::uint32_t>& index_of_high) {
  const std::uint32_t highs_of_block = std::uint32_t{1} << (kBlockBits - shift);
  // The values of the high bits up to each range's are filled at once
  // with its index.
  const auto index = index_of_high.begin();
  std::uint32_t high = block * highs_of_block;
  for (std::size_t i = 0; i < run.size(); ++i) {
    const std::uint32_t range_high = run[i].range.first >> shift;
    if (range_high >= high) {
      std::fill(index + high, index + range_high + 1,
                static_cast<std::uint32_t>(begin + i));
      high = range_high + 1;
    }
  }
  std::fill(index + high, index + (block + 1) * highs_of_block,
            static_cast<std::uint32_t>(begin + run.size()));
}

}  // namespace

int IndexShiftFor(std::size_t entries) {
  return 32 - std::clamp(static_cast<int>(std::bit_width(entries)),
                         32 - kMostShift, 32 - kLeastShift);
}

RangesByFirst SortRangesByFirst(const RecordList& records) {
  RangesByFirst sorted;
  // Room for every record, written by the parts, and cut to the ranges
  // read at the end.
  sorted.max_last.resize(records.size());
  const int shift = IndexShiftFor(records.size());
  const std::uint32_t highs = std::uint32_t{1} << (32 - shift);
  sorted.index_shift = shift;
  sorted.index_of_high.resize(highs + 1);
  // Each part takes the running largest last address and the longest walk
  // over its own share, as if that began the ranges.
  struct Part {
    bool begun = false;
    std::size_t begin = 0;
    std::uint32_t max_last = 0;
    Walks walks;
  };
  std::vector<Part> parts(ParallelWidth());
  sorted.ranges = ReadSortedByFirst<IndexedRange>(
      records.size(), static_cast<unsigned>(parts.size()),
      [&records](unsigned, std::size_t begin, std::size_t end, auto& append) {
        records.ForEachAddressRange(
            begin, end, [&append](std::size_t position, AddressRange range) {
              append(IndexedRange{range, static_cast<std::uint32_t>(position)});
            });
      },
      [](const IndexedRange& range) { return range.range.first; },
      [&sorted, &parts, shift](unsigned index,
                               std::span<const IndexedRange> run,
                               std::size_t begin, std::uint32_t block) {
        FillIndexOfHigh(run, begin, block, shift, sorted.index_of_high);
        if (run.empty()) return;
        Part& part = parts[index];
        if (!part.begun) part = {true, begin, 0, Walks{begin}};
        for (std::size_t i = 0; i < run.size(); ++i) {
          const std::size_t k = begin + i;
          part.max_last = std::max(part.max_last, run[i].range.last);
          sorted.max_last[k] = part.max_last;
          part.walks.Take(k, run[i].range.first, sorted.max_last);
        }
      });
  const std::size_t total = sorted.ranges.size();
  sorted.index_of_high[highs] = static_cast<std::uint32_t>(total);
  sorted.max_last.resize(total);
  for (const Part& part : parts) {
    sorted.longest_walk = std::max(sorted.longest_walk, part.walks.longest);
  }
  // Each part after the first, in turn, takes in the largest last address
  // of all before it (which may carry on into the parts after it). Its
  // ranges that begin at or before that address may walk back before it:
  // their walks are taken again.
  for (const Part& part : parts) {
    if (!part.begun || part.begin == 0) continue;
    const std::uint32_t before = sorted.max_last[part.begin - 1];
    for (std::size_t i = part.begin; i < total && sorted.max_last[i] < before;
         ++i) {
      sorted.max_last[i] = before;
    }
    const auto reaching_back = static_cast<std::size_t>(
        std::upper_bound(sorted.ranges.begin() + part.begin,
                         sorted.ranges.end(), before,
                         [](std::uint32_t address, const IndexedRange& range) {
                           return address < range.range.first;
                         }) -
        sorted.ranges.begin());
    sorted.longest_walk = std::max(
        sorted.longest_walk,
        LongestWalk(sorted.ranges, sorted.max_last, part.begin, reaching_back));
  }
  return sorted;
}

}  // namespace kavrel
