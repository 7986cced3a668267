/*
 * Works out the figures of each given place in two parallel passes. The first takes the IPv4 count
 * and union of each place, with the union of all records as one extra part. The second runs only
 * when the records have IPv6 ranges, after a single-threaded step has gathered those ranges by
 * value. Within a pass each part writes only to its own slice of the places, so no locking is
 * needed.
 */
#include "range_index/coverage/place_totals.h"

#include "range_index/addresses/ipv6_union.h"
#include "range_index/base/in_parallel.h"
#include "range_index/coverage/range_union.h"
#include "range_index/records/range_selection.h"

namespace kavrel {

AllPlaceTotals TotalsOfPlaces(const RecordList& records, Segment segment,
                              std::span<const std::string_view> values) {
  AllPlaceTotals all;
  // Sized before the threads start: they write to elements in place, and a growing vector would
  // move them.
  all.places.resize(values.size());
  const unsigned parts = ParallelWidth();
  // A part more takes the union of all records, which takes as long as
  // the places of a part do.
  InParallel(parts + 1, [&](unsigned part) {
    if (part == parts) {
      // Taken from all records, not added up from the places, since an address in two places must
      // count once.
      all.distinct_addresses = MergeAllRanges(records).distinct_addresses;
      return;
    }
    const std::size_t end = PartBound(values.size(), parts, part + 1);
    for (std::size_t i = PartBound(values.size(), parts, part); i < end; ++i) {
      const RangeList ranges = SelectRanges(records, segment, values[i]);
      PlaceTotals& place = all.places[i];
      // A view, not a copy: the text behind `values` has to outlive the result.
      place.value = values[i];
      place.totals = CountAddresses(ranges);
      place.distinct_addresses = MergeRanges(ranges).distinct_addresses;
    }
  });
  const Ipv6Records& ipv6 = records.ipv6();
  all.has_ipv6 = !ipv6.empty();
  if (all.has_ipv6) {
    // Each value's IPv6 ranges, gathered by place, then merged.
    std::vector<std::vector<Ipv6Range>> of_value(
        records.Values(segment).size());
    for (std::uint32_t place = 0; place < records.place_count(); ++place) {
      const std::span<const Ipv6Range> ranges = ipv6.RangesOfPlace(place);
      std::vector<Ipv6Range>& to =
          of_value[records.ValueOfPlace(segment, place)];
      to.insert(to.end(), ranges.begin(), ranges.end());
    }
    InParallel(parts, [&](unsigned part) {
      const std::size_t end = PartBound(values.size(), parts, part + 1);
      for (std::size_t i = PartBound(values.size(), parts, part); i < end;
           ++i) {
        const std::optional<std::uint32_t> index =
            records.ValueIndex(segment, values[i]);
        // A value that the segment does not have keeps the zeros it started with.
        if (!index) continue;
        std::vector<Ipv6Range>& ranges = of_value[*index];
        // The size is read before the move below, which gives the list away; each list can be used
        // only once.
        all.places[i].ipv6_ranges = ranges.size();
        all.places[i].ipv6_networks_64 =
            CoverageOfIpv6(MergeIpv6Ranges(std::move(ranges))).networks_64;
      }
    });
  }
  return all;
}

}  // namespace kavrel
