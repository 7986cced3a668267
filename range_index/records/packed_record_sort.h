// Sorting records by their packed ranges, as numbers: the record order's
// way for the records of one place, once the collator is found to order
// the characters of packed ranges as their codes. A step of SortRecords.
#pragma once

#include <cstdint>

#include "range_index/records/line_parser.h"
#include "range_index/text/collator.h"

namespace kavrel {

// Whether packed ranges compare as `collator` compares their texts: each
// packable character must have one non-ignorable weight of its own, form no
// contraction with another, and collate in the order of its code.
bool PackedOrderIsCollationOrder(const Collator& collator);

// Sorts the records of one place, all of whose ranges are packed, through
// `scratch`, room for as many records. Records with equal packed ranges are
// equal records, so their order is moot.
void SortPacked(RawRecord* begin, RawRecord* end, RawRecord* scratch);

// Sorts records of which those of `main_place` with packed ranges are most:
// these as numbers (through `scratch`, room for as many records), the
// others by their collation keys, then merged.
void SortMostlyPacked(const ParsedLines& lines, const Collator& collator,
                      std::uint32_t main_place, RawRecord* begin,
                      RawRecord* end, RawRecord* scratch);

}  // namespace kavrel
