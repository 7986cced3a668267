// The places of a record list in classes of equal base letters: the
// records of different classes stand in the order of their classes, so
// that each class is sorted on its own. A step of SortRecords.
#pragma once

#include <cstdint>
#include <vector>

#include "range_index/records/line_parser.h"
#include "range_index/text/collator.h"

namespace kavrel {

// The places grouped into classes of equal base letters, numbered in
// collation order. Places whose names hold a colon's weight cannot take part
// (their prefixes do not end where the base letters say) and form one last
// class of their own, whose records are placed one by one.
struct PlaceClasses {
  std::vector<std::uint32_t> class_of;   // by place
  std::vector<std::uint32_t> places_in;  // by class
  bool has_colon_class = false;          // the last class is theirs
};

// A place's records stand together in the order of its base letters when
// its prefix holds exactly three elements of the colon's weight: two such
// prefixes either differ in their base letters or have the same ones. When
// the collator ignores the colon, or gives it several elements, no place
// can decide and all records form one class.
PlaceClasses ClassifyPlaces(const ParsedLines& lines, const Collator& collator);

}  // namespace kavrel
