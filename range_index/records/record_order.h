// The order of the record list: ascending by Collate over each record's whole
// text "district:region:city:range", records that collate equal in the order
// of their bytes.
//
// Collating a million records one by one takes seconds, so the order is built
// from the few distinct places instead. Records of places whose texts differ
// in their base letters stand in the order of those places; within a place,
// packed ranges (digits, dots and hyphens) compare as numbers, once the
// collator is found to order those characters as their codes. Only the
// records that need it take full collation keys, which give the same order
// at a higher price: ranges that do not pack, the records of places that
// differ from a larger one in case or accents alone, and those of places
// whose names hold a colon. They are sorted apart and then placed among the
// others one by one by binary search, so that a few of them cost a few keys
// each.
#pragma once

#include "range_index/records/line_parser.h"
#include "range_index/text/collator.h"

namespace kavrel {

// Sorts lines.records into the record list's order, using two threads.
void SortRecords(ParsedLines& lines, const Collator& collator);

// The text of a place's names joined as a record joins them:
// "district:region:city:".
std::string PlacePrefix(const ParsedLines& lines, std::uint32_t place);

// The same into `prefix`, replacing what it held: a buffer used for many
// places allocates once.
void AssignPlacePrefix(const ParsedLines& lines, std::uint32_t place,
                       std::string& prefix);

}  // namespace kavrel
