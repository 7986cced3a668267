// Generates range databases shaped as a city-level GeoIP data set of the
// whole world: CIDR-aligned networks in ascending address order whose
// prefix lengths follow a routing table's mix (most /24 and longer, some
// /16 to /23), adjacent or with gaps; made-up countries, regions and cities
// (world_places.h) whose numbers grow with the size, about 250, 3,000 and
// 60,000 at 3.7 million lines; a few places holding many lines and most a
// few, consecutive lines mostly of different places; about half of the
// lines with no city and a third with no region either; latitude and
// longitude in fields 8 and 9. The same bytes for the same line count,
// seed and code page. After them may come IPv6 lines, shaped as real
// allocations are: CIDR networks of 2000::/3 in ascending order, mostly
// /32 to /48 and /64, of the same places.
#pragma once

#include <cstdint>
#include <ostream>

namespace kavrel::bench {

// Writes such a database of `lines` lines to `out`: UTF-8 with names in
// many scripts, or windows-1251 with names in Latin and Cyrillic only.
// Lines end with LF. Each line holds the start and end address as
// integers, the range "a.b.c.d - e.f.g.h", the country's code, the city,
// region and country names, a latitude and a longitude, tab-separated.
// With `ipv6_lines`, that many IPv6 lines follow, of the same fields:
// their numbers 128-bit, their range "2001:db8:: - 2001:db8::ffff".
void GenerateWorldDatabase(std::ostream& out, std::uint64_t lines,
                           std::uint64_t seed, bool windows1251,
                           std::uint64_t ipv6_lines = 0);

}  // namespace kavrel::bench
