/*
 * Finds a list row by building the field's category list and comparing how many ranges its values
 * select.
 */
#include "bench/largest_entry.h"

#include <algorithm>

#include "range_index/records/range_selection.h"

namespace kavrel::bench {

int LargestEntryRow(const RecordList& records, Field field, Segment segment,
                    const Collator& collator) {
  const CategoryList values = BuildCategoryList(records, field, collator);
  // Both selections are made anew for each comparison. max_element returns the first of equal
  // maxima, which settles ties.
  const auto largest =
      std::max_element(values.begin(), values.end(), [&](auto a, auto b) {
        return SelectRanges(records, segment, a).size() <
               SelectRanges(records, segment, b).size();
      });
  return largest == values.end() ? -1
                                 : static_cast<int>(largest - values.begin());
}

}  // namespace kavrel::bench
