// The order of the record list: ascending by Collate over each record's whole
// text "district:region:city:range", records that collate equal in the order
// of their bytes.
//
// Collating a million records one by one takes seconds, so the order is built
// from the few distinct places instead. Records of places whose texts differ
// in their base letters stand in the order of those places; within a place,
// packed ranges (digits, dots and hyphens) compare as numbers, once the
// collator is found to order those characters as their codes. Only records
// whose places differ in case or accents alone, ranges that do not pack and
// names that hold a colon fall back to full collation keys, which give the
// same order at a higher price.
#pragma once

#include "range_index/collator.h"
#include "range_index/line_parser.h"

namespace kavrel {

// Sorts lines.records into the record list's order, using two threads.
void SortRecords(ParsedLines& lines, const Collator& collator);

// The text of a place's names joined as a record joins them:
// "district:region:city:".
std::string PlacePrefix(const ParsedLines& lines, std::uint32_t place);

}  // namespace kavrel
