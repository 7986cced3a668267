// Reading the CSV files of the free city databases as the records of a
// database: each IPv4 range a record, its place from the file's names.
//   - GeoLite2 (and GeoIP2) City CSV: a Blocks-IPv4 file, "network,
//     geoname_id,...", read with the Locations file beside it (the name's
//     "-Blocks-IPv4.csv" as "-Locations-LANG.csv"); either opens the pair.
//     district = country_name, region = subdivision_1_name, city =
//     city_name, field 4 = country_iso_code; the location from the block's
//     latitude and longitude. The Country edition, whose Locations file
//     has no regions nor cities, gives countries. A name that the
//     language's Locations file leaves empty is taken from the English
//     one beside it.
//   - IP2Location LITE (DB1, DB3, DB11 and the like): "ip_from","ip_to",
//     "country_code","country_name","region_name","city_name",...
//     addresses as decimal numbers; district = country_name. A "-" stands
//     for no name; a range with no names at all (unallocated) is no record.
//   - DB-IP City Lite: ip_start,ip_end,continent,country,stateprov,city,
//     latitude,longitude; district = country (the code). The Country Lite
//     edition: ip_start,ip_end,country.
// IPv6 ranges are skipped and counted. Errors name the file, its format,
// the line and what is wrong.
#pragma once

#include <filesystem>

#include "range_index/sources/source_lines.h"

namespace kavrel {

// Reads the GeoLite2 City CSV pair of which `path` is either file.
SourceLines ReadGeoLite2Csv(const std::filesystem::path& path,
                            CountryField country, const SourceOptions& options);

// Reads an IP2Location LITE CSV file.
SourceLines ReadIp2LocationCsv(const std::filesystem::path& path,
                               CountryField country);

// Reads a DB-IP City Lite CSV file.
SourceLines ReadDbIpCsv(const std::filesystem::path& path,
                        CountryField country);

}  // namespace kavrel
