#include "range_index/address_lookup.h"

#include <algorithm>
#include <array>
#include <span>

#include "range_index/radix_sort.h"
#include "range_index/ranges_by_first.h"
#include "range_index/two_threads.h"

namespace kavrel {
namespace {

// A segment boundary: record `position` begins or ends to hold addresses at
// `address`.
struct Event {
  std::uint32_t address;
  std::uint32_t position;
  bool begins;
};

// Walks back longer than this make the lookup cut segments instead.
constexpr std::size_t kMaxWalk = 16;

// How many entries the segments' record lists may take, for `spans` ranges.
std::size_t MaxCovers(std::size_t spans) {
  return std::max<std::size_t>(4 * spans, std::size_t{1} << 20);
}

// The values of an address's high 16 bits, and one more.
constexpr std::uint32_t kHighs = 65536;

// For each high 16 bits h from `from_high` up to `to_high` (at most
// kHighs + 1), sets index[h] to the index of the first of `sorted` that is
// at least h << 16.
void FillIndexOfHigh(std::span<const std::uint32_t> sorted,
                     std::uint32_t from_high, std::uint32_t to_high,
                     std::vector<std::uint32_t>& index) {
  const auto at_least = [](std::uint32_t high) {
    return std::uint64_t{high} << 16;
  };
  std::size_t i = static_cast<std::size_t>(
      std::lower_bound(sorted.begin(), sorted.end(), at_least(from_high)) -
      sorted.begin());
  for (std::uint32_t high = from_high; high < to_high; ++high) {
    while (i < sorted.size() && sorted[i] < at_least(high)) ++i;
    index[high] = static_cast<std::uint32_t>(i);
  }
}

std::vector<std::uint32_t> IndexOfHigh(std::span<const std::uint32_t> sorted) {
  std::vector<std::uint32_t> index(kHighs + 1);
  FillIndexOfHigh(sorted, 0, kHighs + 1, index);
  return index;
}

// The index of the last of `sorted` at or below `address`, plus one, found
// within the entries of the address's high 16 bits.
std::size_t EndOfAtOrBelow(std::span<const std::uint32_t> sorted,
                           const std::vector<std::uint32_t>& index_of_high,
                           std::uint32_t address) {
  const std::uint32_t high = address >> 16;
  const auto begin = sorted.begin() + index_of_high[high];
  const auto end = sorted.begin() + index_of_high[high + 1];
  return static_cast<std::size_t>(std::upper_bound(begin, end, address) -
                                  sorted.begin());
}

}  // namespace

AddressLookup::AddressLookup(const RecordList& records) {
  RangesByFirst sorted = SortRangesByFirst(records);
  indexed_ = sorted.ranges.size();
  // The longest walk and the index of the first addresses are taken in two
  // halves at once; where segments are cut, the index goes unused.
  const std::array<std::size_t, 3> walk_bounds = {0, indexed_ / 2, indexed_};
  const std::array<std::uint32_t, 3> high_bounds = {0, kHighs / 2, kHighs + 1};
  std::array<std::size_t, 2> longest{};
  index_of_high_.resize(kHighs + 1);
  InTwoThreads([&](int half) {
    longest[half] = LongestWalk(sorted.ranges, sorted.max_last,
                                walk_bounds[half], walk_bounds[half + 1]);
    FillIndexOfHigh(sorted.firsts, high_bounds[half], high_bounds[half + 1],
                    index_of_high_);
  });
  if (std::max(longest[0], longest[1]) > kMaxWalk &&
      BuildSegments(sorted.ranges)) {
    index_of_high_ = IndexOfHigh(starts_);
    return;
  }
  by_first_ = std::move(sorted.ranges);
  firsts_ = std::move(sorted.firsts);
  max_last_ = std::move(sorted.max_last);
}

std::size_t AddressLookup::LongestWalk(std::span<const IndexedRange> by_first,
                                       std::span<const std::uint32_t> max_last,
                                       std::size_t begin, std::size_t end) {
  // A walk back for an address in span k stops after the last span j whose
  // prefix ends before the span begins; both move only forward, the first
  // stop found by a search.
  std::size_t longest = 0;
  if (begin == end) return longest;
  std::size_t stop = static_cast<std::size_t>(
      std::lower_bound(max_last.begin(), max_last.begin() + begin,
                       by_first[begin].range.first) -
      max_last.begin());
  for (std::size_t k = begin; k < end; ++k) {
    while (stop < k && max_last[stop] < by_first[k].range.first) ++stop;
    longest = std::max(longest, k - stop + 1);
  }
  return longest;
}

bool AddressLookup::BuildSegments(std::span<const IndexedRange> by_first) {
  std::vector<Event> events;
  events.reserve(2 * by_first.size());
  std::uint32_t last_position = 0;
  for (const IndexedRange& span : by_first) {
    events.push_back({span.range.first, span.position, true});
    // A range up to the last address never ends.
    if (span.range.last != UINT32_MAX) {
      events.push_back({span.range.last + 1, span.position, false});
    }
    last_position = std::max(last_position, span.position);
  }
  RadixSortByKey(events, [](const Event& event) { return event.address; });

  // Sweep the events in address order, keeping the records that hold the
  // addresses since the last boundary.
  std::vector<std::uint32_t> active;
  std::vector<std::uint32_t> slot_of(by_first.empty() ? 0 : last_position + 1);
  const std::size_t max_covers = MaxCovers(by_first.size());
  starts_.push_back(0);
  cover_begin_.push_back(0);
  for (std::size_t i = 0; i < events.size();) {
    const std::uint32_t address = events[i].address;
    for (; i < events.size() && events[i].address == address; ++i) {
      const Event& event = events[i];
      if (event.begins) {
        slot_of[event.position] = static_cast<std::uint32_t>(active.size());
        active.push_back(event.position);
      } else {
        const std::uint32_t slot = slot_of[event.position];
        active[slot] = active.back();
        slot_of[active[slot]] = slot;
        active.pop_back();
      }
    }
    // The segment before this address ends here.
    if (address != starts_.back()) {
      starts_.push_back(address);
      cover_begin_.push_back(static_cast<std::uint32_t>(covers_.size()));
    } else {
      covers_.resize(cover_begin_.back());  // an empty segment at 0
    }
    const auto from = static_cast<std::ptrdiff_t>(covers_.size());
    covers_.insert(covers_.end(), active.begin(), active.end());
    std::sort(covers_.begin() + from, covers_.end());
    if (covers_.size() > max_covers) {
      starts_ = {};
      cover_begin_ = {};
      covers_ = {};
      return false;
    }
  }
  cover_begin_.push_back(static_cast<std::uint32_t>(covers_.size()));
  return true;
}

void AddressLookup::Find(std::uint32_t address,
                         std::vector<std::uint32_t>& positions) const {
  if (!starts_.empty()) {
    FindInSegments(address, positions);
  } else {
    FindByWalking(address, positions);
  }
}

void AddressLookup::FindInSegments(
    std::uint32_t address, std::vector<std::uint32_t>& positions) const {
  // starts_ begins with 0, so every address has its segment.
  const std::size_t segment =
      EndOfAtOrBelow(starts_, index_of_high_, address) - 1;
  positions.insert(positions.end(), covers_.begin() + cover_begin_[segment],
                   covers_.begin() + cover_begin_[segment + 1]);
}

void AddressLookup::FindByWalking(std::uint32_t address,
                                  std::vector<std::uint32_t>& positions) const {
  const std::size_t from = positions.size();
  for (std::size_t i = EndOfAtOrBelow(firsts_, index_of_high_, address);
       i-- > 0;) {
    if (max_last_[i] < address) break;
    if (by_first_[i].range.last >= address) {
      positions.push_back(by_first_[i].position);
    }
  }
  if (positions.size() - from > 1) {
    std::sort(positions.begin() + static_cast<std::ptrdiff_t>(from),
              positions.end());
  }
}

}  // namespace kavrel
