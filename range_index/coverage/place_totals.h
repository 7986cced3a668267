// The totals of every place of a level at once: for the summary of all
// districts, regions or cities, as the window's totals count each pick.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "range_index/addresses/ipv6_address.h"
#include "range_index/coverage/address_totals.h"
#include "range_index/records/record_list.h"

namespace kavrel {

struct PlaceTotals {
  std::string_view value;  // the place, in the records' code page
  // The records' count and their addresses, as Label6 and Label7 count
  // them (CountAddresses), with why the count stopped, when it did.
  AddressTotals totals;
  // The addresses of the union of its ranges.
  std::uint64_t distinct_addresses = 0;
  // Its IPv6 ranges, and the /64 networks their union touches.
  std::uint64_t ipv6_ranges = 0;
  Uint128 ipv6_networks_64 = 0;
};

struct AllPlaceTotals {
  std::vector<PlaceTotals> places;  // in the order of the values given
  // The addresses of the union of all records' ranges.
  std::uint64_t distinct_addresses = 0;
  // Whether the records have IPv6 ranges, which the places' IPv6 figures
  // count.
  bool has_ipv6 = false;
};

// The totals of each of `values`, values of `segment` in `records` (a
// category list), worked out on all threads.
AllPlaceTotals TotalsOfPlaces(const RecordList& records, Segment segment,
                              std::span<const std::string_view> values);

}  // namespace kavrel
