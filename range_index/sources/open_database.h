// Opening a database file of any format kavrel reads: the tab-separated
// database, a MaxMind DB file or a free city database's CSV, told apart by
// content (DetectSourceFormat).
#pragma once

#include <cstdint>
#include <filesystem>

#include "range_index/records/record_list.h"
#include "range_index/sources/source_format.h"
#include "range_index/sources/source_lines.h"

namespace kavrel {

struct OpenedDatabase {
  RecordList records;
  SourceFormat format = SourceFormat::kDatabase;
  // The language the names were read in, for a source of several (see
  // SourceLines); empty for the tab-separated database, whose names are in
  // no language the file says.
  std::string names_language;
  // Whether the districts are countries: true for the GeoIP sources, but a
  // MaxMind DB file that has federal districts.
  bool districts_are_countries = false;
};

// Reads the file at `path` in the format its content shows and builds its
// record list, sorted with `collator`, keeping field 4 (and the places'
// locations) as `country` says; `options` choose the names of a source of
// several languages. The tab-separated database is read by LoadRecordList,
// exactly as it reads it. Throws LoadRecordList's errors, and the readers'
// (ReadMmdbSource, ReadGeoLite2Csv, ReadIp2LocationCsv, ReadDbIpCsv).
OpenedDatabase OpenDatabase(const std::filesystem::path& path,
                            const Collator& collator,
                            CountryField country = CountryField::kDropped,
                            const SourceOptions& options = {});

// Reads the source at `path`, of `format` (not kDatabase), as parsed lines.
SourceLines ReadSource(const std::filesystem::path& path, SourceFormat format,
                       CountryField country, const SourceOptions& options);

}  // namespace kavrel
