// Which entry of a list box has the most ranges: the pick that benchmarks
// of the window make.
#pragma once

#include "range_index/records/category_list.h"
#include "range_index/records/record_list.h"
#include "range_index/text/collator.h"

namespace kavrel::bench {

// The row, in the list of `field` that the window shows, of the value whose
// pick (by `segment`) has the most ranges; the first such row on a tie, -1
// when the list is empty.
int LargestEntryRow(const RecordList& records, Field field, Segment segment,
                    const Collator& collator);

}  // namespace kavrel::bench
