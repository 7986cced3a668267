#include "range_index/coverage/address_lookup.h"

#include <algorithm>
#include <span>

#include "range_index/base/radix_sort.h"
#include "range_index/base/vector_state.h"
#include "range_index/coverage/ranges_by_first.h"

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

// The address of a segment start or a range's first address, by which
// both are sorted.
std::uint32_t AddressOf(std::uint32_t start) { return start; }
std::uint32_t AddressOf(const IndexedRange& range) { return range.range.first; }

// For each value h of the high bits above `shift`, and the value after the
// last, the index of the first of `sorted` that is at least h << shift.
UnfilledLargeVector<std::uint32_t> IndexOfHigh(
    std::span<const std::uint32_t> sorted, int shift) {
  UnfilledLargeVector<std::uint32_t> index((std::size_t{1} << (32 - shift)) +
                                           1);
  // The values of the high bits up to each entry's are filled at once with
  // its index.
  std::uint32_t high = 0;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const std::uint32_t entry_high = sorted[i] >> shift;
    if (entry_high >= high) {
      std::fill(index.begin() + high, index.begin() + entry_high + 1,
                static_cast<std::uint32_t>(i));
      high = entry_high + 1;
    }
  }
  std::fill(index.begin() + high, index.end(),
            static_cast<std::uint32_t>(sorted.size()));
  return index;
}

// The index of the last of `sorted` at or below `address`, plus one, found
// within the entries of the address's high bits (above `shift`).
template <typename T>
std::size_t EndOfAtOrBelow(std::span<const T> sorted,
                           std::span<const std::uint32_t> index_of_high,
                           int shift, std::uint32_t address) {
  const std::uint32_t high = address >> shift;
  const auto begin = sorted.begin() + index_of_high[high];
  const auto end = sorted.begin() + index_of_high[high + 1];
  return static_cast<std::size_t>(
      std::upper_bound(begin, end, address,
                       [](std::uint32_t address, const T& item) {
                         return address < AddressOf(item);
                       }) -
      sorted.begin());
}

}  // namespace

AddressLookup::AddressLookup(const RecordList& records) {
  ClearUpperVectorState();
  RangesByFirst sorted = SortRangesByFirst(records);
  indexed_ = sorted.ranges.size();
  if (sorted.longest_walk > kMaxWalk && BuildSegments(sorted.ranges)) {
    index_shift_ = IndexShiftFor(starts_.size());
    index_of_high_ = IndexOfHigh(starts_, index_shift_);
    return;
  }
  by_first_ = std::move(sorted.ranges);
  max_last_ = std::move(sorted.max_last);
  index_of_high_ = std::move(sorted.index_of_high);
  index_shift_ = sorted.index_shift;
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
      EndOfAtOrBelow(std::span<const std::uint32_t>(starts_), index_of_high_,
                     index_shift_, address) -
      1;
  positions.insert(positions.end(), covers_.begin() + cover_begin_[segment],
                   covers_.begin() + cover_begin_[segment + 1]);
}

void AddressLookup::FindByWalking(std::uint32_t address,
                                  std::vector<std::uint32_t>& positions) const {
  const std::size_t from = positions.size();
  for (std::size_t i = EndOfAtOrBelow(std::span<const IndexedRange>(by_first_),
                                      index_of_high_, index_shift_, address);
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
