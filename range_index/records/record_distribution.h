// Moving each record into the span of its class of places, before the
// classes are sorted one by one. A step of SortRecords.
#pragma once

#include <cstddef>
#include <vector>

#include "range_index/base/huge_page_allocator.h"
#include "range_index/records/line_parser.h"
#include "range_index/records/place_classes.h"

namespace kavrel {

// Lists of this many records and more are distributed out of place, on
// several threads, into a second array of records, whose first array then
// serves the sorts as scratch. Smaller ones are distributed in place: a
// list of many places and few records a place, such as one of distinct
// cities, keeps within its memory budget.
inline constexpr std::size_t kOutOfPlaceFrom = std::size_t{1} << 18;

// Moves each record into the span of its class, in place: each swap puts
// one record into its class for good. The pending records are joined first.
// Returns where each class starts, and the end.
std::vector<size_t> DistributeInPlace(ParsedLines& lines,
                                      const PlaceClasses& classes);

// Moves each record, joined or pending, into the span of its class in file
// order. Each of several threads counts a part of the records by class (a
// pending part each, as it stands), then copies them into a new array at
// its own places in each class's span, which becomes lines.records; the
// array the joined records were in is handed back in `room`, grown to as
// many records, for the sorts to use as scratch. Returns where each class
// starts, and the end.
std::vector<size_t> DistributeThroughRoom(ParsedLines& lines,
                                          const PlaceClasses& classes,
                                          UnfilledLargeVector<RawRecord>& room);

}  // namespace kavrel
