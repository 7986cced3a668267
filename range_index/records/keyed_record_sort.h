// Sorting records by collation keys of their whole texts: the record
// order's way for records whose ranges do not pack, and for places that
// differ from others in case or accents alone. A step of SortRecords.
#pragma once

#include "range_index/records/line_parser.h"
#include "range_index/text/collator.h"

namespace kavrel {

// Sorts [begin, end) into record order: by the collation of the records'
// whole texts, ties by their bytes.
void SortByCollationKeys(const ParsedLines& lines, const Collator& collator,
                         RawRecord* begin, RawRecord* end);

// Sorts [begin, end), whose parts [begin, middle) and [middle, end) are each
// in record order: when the second part is the shorter by far, each of its
// records finds its place by binary search, so that only the records it is
// compared with get collation keys.
void MergeInRecordOrder(const ParsedLines& lines, const Collator& collator,
                        RawRecord* begin, RawRecord* middle, RawRecord* end);

}  // namespace kavrel
