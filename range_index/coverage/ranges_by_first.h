// RangesByFirst: the address ranges of all records of a record list,
// sorted by their first address, with what a lookup walking back over them
// needs.
//
// A million ranges are read and sorted in two threads: each reads half of
// the records, and both then share out a radix sort whose first pass, by
// the high bits of the first address, cuts the ranges into buckets that
// fit in the processor's caches.
#pragma once

#include <cstdint>
#include <vector>

#include "range_index/addresses/address_range.h"
#include "range_index/base/huge_page_allocator.h"
#include "range_index/records/record_list.h"

namespace kavrel {

// A record's range and the record's position in its list.
struct IndexedRange {
  AddressRange range;
  std::uint32_t position;
};

struct RangesByFirst {
  // Sorted by first address, ranges with the same first address in record
  // order.
  UnfilledLargeVector<IndexedRange> ranges;
  // The largest last address of ranges[0] up to ranges[i].
  UnfilledLargeVector<std::uint32_t> max_last;
  // For each value h of an address's high bits, address >> index_shift,
  // and for the value after the last, the index of the first range whose
  // first address is at least h << index_shift.
  UnfilledLargeVector<std::uint32_t> index_of_high;
  int index_shift = 16;
  // The most ranges that a walk back from a range to the first one that
  // may hold its first address passes, itself included: how far a lookup
  // that walks back over ranges ending at or after the address may go.
  std::size_t longest_walk = 0;
};

// The shift of an index by high address bits (as index_of_high above) of
// `entries` entries: 16, a table of 65,537 entries, for many; up to 21, a
// table of 2,049, for few, which a small database then makes and fills
// that much faster.
int IndexShiftFor(std::size_t entries);

// Reads the range of every record of `records` (see AddressRangeOf in
// record_list.h), leaving out the records whose range is no range, and
// sorts them. Keeps no reference to `records`. Throws std::bad_alloc when
// memory runs out.
RangesByFirst SortRangesByFirst(const RecordList& records);

}  // namespace kavrel
