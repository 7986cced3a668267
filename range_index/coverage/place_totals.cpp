#include "range_index/coverage/place_totals.h"

#include "range_index/base/in_parallel.h"
#include "range_index/coverage/range_union.h"
#include "range_index/records/range_selection.h"

namespace kavrel {

AllPlaceTotals TotalsOfPlaces(const RecordList& records, Segment segment,
                              std::span<const std::string_view> values) {
  AllPlaceTotals all;
  all.places.resize(values.size());
  const unsigned parts = ParallelWidth();
  // A part more takes the union of all records, which takes as long as
  // the places of a part do.
  InParallel(parts + 1, [&](unsigned part) {
    if (part == parts) {
      all.distinct_addresses = MergeAllRanges(records).distinct_addresses;
      return;
    }
    const std::size_t end = PartBound(values.size(), parts, part + 1);
    for (std::size_t i = PartBound(values.size(), parts, part); i < end; ++i) {
      const RangeList ranges = SelectRanges(records, segment, values[i]);
      PlaceTotals& place = all.places[i];
      place.value = values[i];
      place.totals = CountAddresses(ranges);
      place.distinct_addresses = MergeRanges(ranges).distinct_addresses;
    }
  });
  return all;
}

}  // namespace kavrel
