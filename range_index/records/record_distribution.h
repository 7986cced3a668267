// Moving each record into the span of its class of places, before the
// classes are sorted one by one. A step of SortRecords.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "range_index/base/huge_page_allocator.h"
#include "range_index/records/line_parser.h"
#include "range_index/records/place_classes.h"

namespace kavrel {

// Lists of this many records and more are distributed out of place, on two
// threads, through a second array of records, which then serves the sorts
// as scratch. Smaller ones are distributed in place: a list of many places
// and few records a place, such as one of distinct cities, keeps within its
// memory budget.
inline constexpr std::size_t kOutOfPlaceFrom = std::size_t{1} << 18;

// Room for the records of a list, whose pages are first touched by the
// threads that write it.
class RecordRoom {
 public:
  explicit RecordRoom(size_t count)
      : bytes_(std::max<size_t>(count, 1) * sizeof(RawRecord)),
        records_(static_cast<RawRecord*>(AllocateLarge(bytes_))) {}
  ~RecordRoom() { FreeLarge(records_, bytes_); }
  RecordRoom(const RecordRoom&) = delete;
  RecordRoom& operator=(const RecordRoom&) = delete;

  RawRecord* data() const { return records_; }

 private:
  size_t bytes_;
  RawRecord* records_;
};

// Moves each record into the span of its class, in place: each swap puts
// one record into its class for good. Returns where each class starts, and
// the end.
std::vector<size_t> DistributeInPlace(ParsedLines& lines,
                                      const PlaceClasses& classes);

// Moves each record into the span of its class, keeping their order within
// it. Each of two threads counts half of the records by class and copies
// them into `room`, room for as many records, at its own places in each
// class's span; then each copies half of `room` back. Returns where each
// class starts, and the end.
std::vector<size_t> DistributeThroughRoom(ParsedLines& lines,
                                          const PlaceClasses& classes,
                                          RawRecord* room);

}  // namespace kavrel
