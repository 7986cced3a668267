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
//   - else, when its first line holds no tab:
//     - kGeoLite2Csv when it begins as the header of a GeoLite2 Blocks file
//       ("network,geoname_id,...") or Locations file ("geoname_id,
//       locale_code,...");
//     - kIp2LocationCsv when its first field is quoted and a decimal number
//       (or the header "ip_from");
//     - kDbIpCsv when its first field, before a comma, is an IP address (or
//       the header ip_start);
//   - else kDatabase, also for a file that cannot be read or is not a
//     regular file (whose reading then says why); a FIFO is not waited on.
// The reader of the format found says what else is wrong with the file.
// Throws Error "Cannot read "<absolute path>": expected a tab-separated
// database, a MaxMind DB file or a CSV of GeoLite2, IP2Location or DB-IP,
// but <what>" for a file that is none of them by its first line: one that
// begins with a zero byte, or whose first line that is not empty holds
// control bytes or no tab. An empty file, or one of line ends only, is a
// database.
SourceFormat DetectSourceFormat(const std::filesystem::path& path);

// The format's name for people ("MaxMind DB"); empty for kDatabase.
std::string_view SourceFormatName(SourceFormat format);

}  // namespace kavrel
