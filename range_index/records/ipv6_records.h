// Ipv6Records: the IPv6 ranges of a database, beside its IPv4 records,
// with the places they share. A line whose range is an IPv6 range
// ("2001:db8:: - 2001:db8::ffff") is no IPv4 record: the window's count of
// addresses and every IPv4 tool would stop at it or leave it out. It is
// kept here by its binary ends, grouped by place.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "range_index/addresses/ipv6_address.h"
#include "range_index/records/line_parser.h"

namespace kavrel {

class Ipv6Records {
 public:
  Ipv6Records() = default;

  // Takes the IPv6 ranges of `lines` (ParsedLines::ipv6_records, joined and
  // pending), leaving its records as they are.
  static Ipv6Records TakeFrom(ParsedLines& lines);

  // The number of IPv6 ranges, of all places.
  std::size_t size() const { return ranges_.size(); }
  bool empty() const { return ranges_.empty(); }

  // The ranges of place number `place`, ascending by first address and
  // then last; empty for a place of none, or past those of any.
  std::span<const Ipv6Range> RangesOfPlace(std::uint32_t place) const;

  // The ranges of each place that `places` marks (by place number), in the
  // order of their addresses, as the ranges of a pick are shown.
  std::vector<Ipv6Range> RangesOfPlaces(const std::vector<bool>& places) const;

  // Every range and its place, by place and then by address.
  std::span<const Ipv6Range> ranges() const { return ranges_; }
  std::uint32_t PlaceOfRange(std::size_t index) const;

 private:
  UnfilledLargeVector<Ipv6Range> ranges_;  // by place, then by address
  std::vector<std::uint32_t> starts_;      // by place, into ranges_; one more
};

// Orders ranges by first address, then by last.
inline bool Ipv6RangeBefore(const Ipv6Range& a, const Ipv6Range& b) {
  return a.first != b.first ? a.first < b.first : a.last < b.last;
}

}  // namespace kavrel
