// Reading a MaxMind DB file (GeoIP2 and GeoLite2 City and Country, DB-IP,
// kavrel's own export, and the flat layouts some redistributions write) as
// the records of a database, through libmaxminddb.
//
// Every IPv4 network of the file's search tree becomes one record, in
// address order: of an IPv6 tree, the networks under ::/96, and not again
// those that its aliases of the IPv4 space (::ffff:0:0/96, 2002::/16 and
// the like) lead to; of an IPv4 tree, all. Its place comes from its data:
//   - city = city.names.LANG, region = subdivisions[0].names.LANG,
//     district = federal_district.names.LANG where the data has it, else
//     country.names.LANG; field 4 = country.iso_code;
//   - in the flat layout (top-level strings country_code, state1, city):
//     district = country_code (and field 4), region = state1, city = city.
// LANG is the language asked for, else "en", else the first name a map
// holds. A network whose data holds none of these keys has a place of
// empty names.
#pragma once

#include <filesystem>

#include "range_index/sources/source_lines.h"

namespace kavrel {

// Reads the MaxMind DB file at `path`, keeping field 4 and the locations
// (location.latitude and .longitude) as `country` says. Throws Error
// "Cannot read "<path>" as a MaxMind DB file: <what is wrong>" when the
// file cannot be opened, its metadata or tree is malformed (a record
// pointing past the data, a tree deeper than its addresses, a cycle), its
// data cannot be decoded, or it holds more networks than memory allows.
SourceLines ReadMmdbSource(const std::filesystem::path& path,
                           CountryField country, const SourceOptions& options);

}  // namespace kavrel
