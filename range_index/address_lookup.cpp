#include "range_index/address_lookup.h"

#include <algorithm>

#include "range_index/radix_sort.h"

namespace kavrel {
namespace {

// A segment boundary: record `position` begins or ends to hold addresses at
// `address`.
struct Event {
  std::uint32_t address;
  std::uint32_t position;
  bool begins;
};

// How many entries the segments' record lists may take, for `spans` ranges,
// before the lookup looks through the ranges instead.
std::size_t MaxCovers(std::size_t spans) {
  return std::max<std::size_t>(4 * spans, std::size_t{1} << 20);
}

}  // namespace

AddressLookup::AddressLookup(const RecordList& records) {
  std::vector<Span> spans;
  spans.reserve(records.size());
  RangeBuffer buffer;
  for (std::uint32_t position = 0; position < records.size(); ++position) {
    std::optional<AddressRange> range;
    if (const PackedRange* packed = records.PackedRangeOf(position)) {
      range = ReadWellFormedPackedRange(*packed);
    }
    if (!range) {
      range = ReadAddressRange(records.RangeOf(position, buffer),
                               records.code_page());
    }
    if (range) spans.push_back(Span{*range, position});
  }
  indexed_ = spans.size();
  BuildSegments(spans);
  if (starts_.empty()) BuildScan(std::move(spans));
}

void AddressLookup::BuildSegments(const std::vector<Span>& spans) {
  std::vector<Event> events;
  events.reserve(2 * spans.size());
  for (const Span& span : spans) {
    events.push_back({span.range.first, span.position, true});
    // A range up to the last address never ends.
    if (span.range.last != UINT32_MAX) {
      events.push_back({span.range.last + 1, span.position, false});
    }
  }
  RadixSortByKey(events, [](const Event& event) { return event.address; });

  // Sweep the events in address order, keeping the records that hold the
  // addresses since the last boundary.
  std::vector<std::uint32_t> active;
  std::vector<std::uint32_t> slot_of;  // by record position, into active
  if (!spans.empty()) slot_of.resize(spans.back().position + 1);
  std::vector<std::uint32_t> sorted;
  const std::size_t max_covers = MaxCovers(spans.size());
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
    sorted.assign(active.begin(), active.end());
    std::sort(sorted.begin(), sorted.end());
    covers_.insert(covers_.end(), sorted.begin(), sorted.end());
    if (covers_.size() > max_covers) {
      starts_ = {};
      cover_begin_ = {};
      covers_ = {};
      return;
    }
  }
  cover_begin_.push_back(static_cast<std::uint32_t>(covers_.size()));

  segment_of_high_.resize(65537);
  std::size_t segment = 0;
  for (std::uint32_t high = 0; high <= 65536; ++high) {
    const std::uint64_t value = std::uint64_t{high} << 16;
    while (segment < starts_.size() && starts_[segment] < value) ++segment;
    segment_of_high_[high] = static_cast<std::uint32_t>(segment);
  }
}

void AddressLookup::BuildScan(std::vector<Span> spans) {
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.range.first < b.range.first;
  });
  by_first_ = std::move(spans);
  max_last_.reserve(by_first_.size());
  std::uint32_t max_last = 0;
  for (const Span& span : by_first_) {
    max_last = std::max(max_last, span.range.last);
    max_last_.push_back(max_last);
  }
}

void AddressLookup::Find(std::uint32_t address,
                         std::vector<std::uint32_t>& positions) const {
  if (!starts_.empty()) {
    // The segment is the last that starts at or before the address: among
    // those that start within the address's 64 KiB, or the one before.
    const std::uint32_t high = address >> 16;
    const auto begin = starts_.begin() + segment_of_high_[high];
    const auto end = starts_.begin() + segment_of_high_[high + 1];
    const auto segment =
        static_cast<std::size_t>(std::upper_bound(begin, end, address) -
                                 starts_.begin()) -
        1;
    positions.insert(positions.end(), covers_.begin() + cover_begin_[segment],
                     covers_.begin() + cover_begin_[segment + 1]);
    return;
  }
  const std::size_t from = positions.size();
  auto it = std::upper_bound(by_first_.begin(), by_first_.end(), address,
                             [](std::uint32_t value, const Span& span) {
                               return value < span.range.first;
                             });
  for (auto i = static_cast<std::size_t>(it - by_first_.begin()); i-- > 0;) {
    if (max_last_[i] < address) break;
    if (by_first_[i].range.last >= address) {
      positions.push_back(by_first_[i].position);
    }
  }
  std::sort(positions.begin() + static_cast<std::ptrdiff_t>(from),
            positions.end());
}

}  // namespace kavrel
