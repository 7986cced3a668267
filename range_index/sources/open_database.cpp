/*
 * Detects a file's format once, then either loads it directly as a record list or has the reader
 * for that format parse it into lines, which are sorted into a record list with the collator.
 */
#include "range_index/sources/open_database.h"

#include <utility>

#include "range_index/sources/csv_sources.h"
#include "range_index/sources/mmdb_source.h"

namespace kavrel {

SourceLines ReadSource(const std::filesystem::path& path, SourceFormat format,
                       CountryField country, const SourceOptions& options) {
  switch (format) {
    case SourceFormat::kMmdb:
      return ReadMmdbSource(path, country, options);
    case SourceFormat::kGeoLite2Csv:
      return ReadGeoLite2Csv(path, country, options);
    case SourceFormat::kIp2LocationCsv:
      // The options, and so the language asked for, have no effect on this format or the next.
      return ReadIp2LocationCsv(path, country);
    case SourceFormat::kDbIpCsv:
      return ReadDbIpCsv(path, country);
    case SourceFormat::kDatabase:
      break;
  }
  // Reached for kDatabase, which OpenDatabase handles before calling here; the caller gets empty
  // lines, not an error.
  return {};
}

OpenedDatabase OpenDatabase(const std::filesystem::path& path,
                            const Collator& collator, CountryField country,
                            const SourceOptions& options) {
  OpenedDatabase opened;
  opened.format = DetectSourceFormat(path);
  if (opened.format == SourceFormat::kDatabase) {
    opened.records = LoadRecordList(path, collator, country);
    // The language stays empty and districts_are_countries false.
    return opened;
  }
  SourceLines source = ReadSource(path, opened.format, country, options);
  opened.names_language = std::move(source.names_language);
  opened.districts_are_countries = source.districts_are_countries;
  opened.records = RecordList(std::move(source.lines), collator);
  return opened;
}

}  // namespace kavrel
