// A whole database as a MaxMind DB file (format 2.0), which GeoIP readers
// (libmaxminddb and the servers and tools built on it) open as a city
// database. Each network's data is laid out as GeoIP2 City data is:
//
//   {"city": {"names": {"ru": CITY}}, "country": {"iso_code": FIELD 4},
//    "federal_district": {"names": {"ru": DISTRICT}},
//    "subdivisions": [{"names": {"ru": REGION}}]}
//
// in UTF-8 whatever the database's code page, each place's data stored once.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>

#include "range_index/coverage/best_record.h"
#include "range_index/records/record_list.h"

namespace kavrel {

struct MmdbOptions {
  // Seconds since 1970, for the metadata (at least 1, which readers
  // require): the same database and epoch give the same bytes.
  std::uint64_t build_epoch = 0;
  // The tree's records take the fewest bits, 24, 28 or 32, that hold it and
  // are at least this many.
  int min_record_size = 24;
  // The tree is made in two parts from this many leaves on (a test seam:
  // tests and the fuzz target give a small number, so that small databases
  // take the two-part way).
  std::uint64_t two_parts_from = std::uint64_t{1} << 16;
};

// Writes the MaxMind DB file of `records` (loaded with CountryField::kKept,
// else every country is empty) and `spans`, their BestRecordSpans, to
// `out`: an IPv6 tree in which IPv4 addresses are found both as ::a.b.c.d
// and as ::ffff:a.b.c.d, built of the fewest CIDR blocks that give each
// address the place of its span. Throws Error when the database is too
// large for the format.
void WriteMmdb(const RecordList& records, std::span<const RecordSpan> spans,
               const MmdbOptions& options, std::ostream& out);

}  // namespace kavrel
