// The places of a level (districts or regions) that hold each part of the
// space by the exports' rule, for the maps by places.
#pragma once

#include <span>
#include <vector>

#include "range_index/coverage/best_record.h"
#include "range_index/records/record_list.h"
#include "range_pictures/address_map.h"
#include "range_pictures/map_picture.h"

namespace kavrel {

struct PlaceCoverage {
  // The spans by the number of their record's value of the level (its
  // place in RecordList::Values), ascending, neighbours of one value joined.
  std::vector<PlaceSpan> spans;
  // Each value's name (UTF-8) and its addresses within the addresses asked
  // for, by its number.
  std::vector<MapPlace> places;
};

// The coverage by the values of `segment` of `spans`, BestRecordSpans of
// `records`: the spans of the records that `drawn` marks (all, when it is
// empty) that hold addresses of `within`.
PlaceCoverage CoverageByValue(const RecordList& records,
                              std::span<const RecordSpan> spans,
                              Segment segment, AddressRange within,
                              const std::vector<bool>& drawn = {});

}  // namespace kavrel
