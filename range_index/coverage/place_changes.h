// What changed between two versions of a database, place by place: the
// addresses that each district, region or city gained and lost. Places are
// matched by their names as the lists show them, so the two files may be in
// different code pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "range_index/addresses/address_range.h"
#include "range_index/records/record_selection.h"
#include "range_index/text/collator.h"

namespace kavrel {

struct PlaceChange {
  std::string place;  // UTF-8, as the lists show it
  bool in_old = false;
  bool in_new = false;
  // The addresses in the new version's union of the place and not in the
  // old one's, and the other way round; merged, ascending.
  std::vector<AddressRange> gained;
  std::vector<AddressRange> lost;
  std::uint64_t gained_addresses = 0;
  std::uint64_t lost_addresses = 0;

  bool changed() const {
    return in_old != in_new || !gained.empty() || !lost.empty();
  }
};

// The places of segment `by` that have records in `old_records` or
// `new_records` (each records' owner), and what changed for each, in the
// order of `collator`; only those that changed. A place that only one
// version has appears or disappears (in_old or in_new false), even with no
// addresses. Ranges that the count cannot read are left out, as in unions.
std::vector<PlaceChange> ComparePlaces(const RecordSelection& old_records,
                                       const RecordSelection& new_records,
                                       Segment by, const Collator& collator);

}  // namespace kavrel
