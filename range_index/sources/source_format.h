// The formats of the files that kavrel opens as a database, told apart by
// their content, not their names.
#pragma once

#include <filesystem>
#include <string_view>

namespace kavrel {

enum class SourceFormat {
  kDatabase,        // the tab-separated database: anything not below
  kMmdb,            // a MaxMind DB file
  kGeoLite2Csv,     // a GeoLite2 or GeoIP2 City CSV: Blocks and Locations
  kIp2LocationCsv,  // an IP2Location LITE CSV (DB3, DB11 and the like)
  kDbIpCsv,         // a DB-IP City Lite CSV
};

// The format of the file at `path`:
//   - kMmdb when its last 128 KiB hold the metadata marker
//     "\xAB\xCD\xEFMaxMind.com";
//   - kGeoLite2Csv when its first line is the header of a GeoLite2 Blocks
//     file ("network,geoname_id,...") or Locations file
//     ("geoname_id,locale_code,...");
//   - kIp2LocationCsv when its first line is of six or more quoted fields,
//     the first two decimal numbers (or the header "ip_from","ip_to");
//   - kDbIpCsv when its first line is of six or more fields, the first two
//     IP addresses (or the header ip_start,ip_end);
//   - else kDatabase, also for a file that cannot be read (whose reading
//     then says why).
// A first line holding a tab is the database's.
SourceFormat DetectSourceFormat(const std::filesystem::path& path);

// The format's name for people ("MaxMind DB"); empty for kDatabase.
std::string_view SourceFormatName(SourceFormat format);

}  // namespace kavrel
