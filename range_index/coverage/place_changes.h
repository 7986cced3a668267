// What changed between two versions of a database, place by place: the
// addresses that each district, region or city gained and lost. A place is
// its name with the names of the places it lies in: a city is its
// district, region and city together, so that towns of one name in two
// regions stay two places. Places are matched by their names as the lists
// show them, so the two files may be in different code pages. Both address
// families are compared, each on its own: a place's IPv4 records and its
// IPv6 ranges (RecordList::ipv6).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "range_index/addresses/address_range.h"
#include "range_index/addresses/ip_address.h"
#include "range_index/addresses/ipv6_union.h"
#include "range_index/records/record_selection.h"
#include "range_index/text/collator.h"

namespace kavrel {

// The names, in UTF-8 as the lists show them, of the places that a region
// or a city lies in; empty above the level compared.
struct PlaceParents {
  std::string district;
  std::string region;
  friend auto operator<=>(const PlaceParents&, const PlaceParents&) = default;
};

struct PlaceChange {
  std::string place;     // UTF-8, as the lists show it
  PlaceParents parents;  // in the new version, where it moved
  bool in_old = false;
  bool in_new = false;
  // A place that the old version has in other parents only, and the new
  // one in these only, each once: it moved, from `moved_from`.
  bool moved = false;
  PlaceParents moved_from;
  // A place that the old version has under another name in the same
  // parents, with exactly these addresses (of both families), and the new
  // one under this name only: it was renamed, from `renamed_from`.
  bool renamed = false;
  std::string renamed_from;
  // The addresses in the new version's union of the place and not in the
  // old one's, and the other way round; merged, ascending.
  std::vector<AddressRange> gained;
  std::vector<AddressRange> lost;
  std::uint64_t gained_addresses = 0;
  std::uint64_t lost_addresses = 0;
  // The same of the place's IPv6 ranges, with how much of the space each
  // covers.
  std::vector<Ipv6Range> ipv6_gained;
  std::vector<Ipv6Range> ipv6_lost;
  Ipv6Coverage ipv6_gained_coverage;
  Ipv6Coverage ipv6_lost_coverage;

  bool changed() const {
    return in_old != in_new || moved || renamed || !gained.empty() ||
           !lost.empty() || !ipv6_gained.empty() || !ipv6_lost.empty();
  }
};

// The places of segment `by` that have records in `old_records` or
// `new_records` (each records' owner), and what changed for each, in the
// order of `collator` by name and then by parents; only those that
// changed. A place that only one version has appears or disappears
// (in_old or in_new false), even with no addresses, unless it moved: a name
// gone from one district (or region) and new in one other is one change,
// moved, whose addresses are compared as those of one place; a place gone
// whose addresses, all of them and no more, are those of one new place of
// the same parents, and of no other gone place, was renamed (one change,
// with nothing gained or lost). Ranges that the count cannot read are left
// out, as in unions. `families` says which addresses are compared: a place
// has records in a version when it has addresses of those families there
// (IPv4 records, with or without a range; IPv6 ranges).
std::vector<PlaceChange> ComparePlaces(
    const RecordSelection& old_records, const RecordSelection& new_records,
    Segment by, const Collator& collator,
    AddressFamilies families = AddressFamilies::kBoth);

}  // namespace kavrel
