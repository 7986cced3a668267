// Exports of a whole database for the tools that map an address to one
// place: each address gets the place of the record that BestRecord gives
// it (the smallest range that holds it, the first in record order among
// equals). Text is UTF-8 whatever the database's code page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "range_index/addresses/ipv6_address.h"
#include "range_index/base/huge_page_allocator.h"
#include "range_index/coverage/best_record.h"
#include "range_index/records/record_list.h"

namespace kavrel {

class EnglishNames;

// A place whose name an export had to cut to suit its reader, by its
// names in UTF-8, whole.
struct CutPlace {
  std::string district;
  std::string region;
  std::string city;
};

// The most bytes of a quoted value, quotes and escapes counted, that an
// nginx geo line holds: nginx reads no word of 4,096 bytes or more ("too
// long parameter").
inline constexpr std::size_t kLongestNginxWord = 4000;

// Writes an nginx geo block, `geo $kavrel_city { ranges; ... }`, with a line
// "a.b.c.d-e.f.g.h "CITY";" for each run of addresses whose city is the
// same, from `spans` (BestRecordSpans of `records`). Included at the http
// level of nginx's configuration, it sets $kavrel_city. A city whose quoted
// name is longer than kLongestNginxWord is cut at a character to fit;
// returns those places, each once. A database of IPv6 ranges gets a block
// of CIDR prefixes instead, "a.b.c.d/n "CITY";" and then the IPv6 ones
// (Ipv6PlaceRuns), since nginx reads its ranges of IPv4 alone.
std::vector<CutPlace> WriteNginxGeo(const RecordList& records,
                                    std::span<const RecordSpan> spans,
                                    std::ostream& out);

// A run of addresses of one place: `span` with the position of its first
// record, and the place (RecordList::PlaceOf).
struct PlaceRun {
  RecordSpan span;
  std::uint32_t place;
};

// The spans of `spans` (BestRecordSpans of `records`) with neighbouring
// spans of one place joined into one.
UnfilledLargeVector<PlaceRun> PlaceRuns(const RecordList& records,
                                        std::span<const RecordSpan> spans);

// A run of IPv6 addresses of one place.
struct Ipv6PlaceRun {
  Uint128 first;
  Uint128 last;
  std::uint32_t place;
};

// The IPv6 addresses of `records` (RecordList::ipv6), each with the place
// of the smallest IPv6 range that holds it (see Ipv6Lookup), in runs of one
// place, ascending: neighbouring runs are of other places.
UnfilledLargeVector<Ipv6PlaceRun> Ipv6PlaceRuns(const RecordList& records);

// Writes a table of CIDR blocks for databases and data tools (PostgreSQL's
// COPY into an inet column, ClickHouse's ip_trie dictionaries, Spark): a
// header "network,district,region,city,country", then one block a line,
// ascending and none overlapping, the fewest that give each address the
// place of its span in `spans` (BestRecordSpans of `records`, loaded with
// CountryField::kKept for the countries); then the IPv6 blocks likewise
// (Ipv6PlaceRuns), "2001:db8::/32". CSV as RFC 4180 has it, CRLF line
// ends.
void WriteCidrTable(const RecordList& records,
                    std::span<const RecordSpan> spans, std::ostream& out);

// Writes a table of ranges for joins by number (PostgreSQL's int8range,
// BETWEEN in any database): a header
// "first,last,first_int,last_int,district,region,city,country", then one
// line a run of addresses of one place, ascending and none overlapping, the
// ends as dotted addresses and as unsigned 32-bit numbers, from `spans`
// (BestRecordSpans of `records`, loaded with CountryField::kKept); then
// the IPv6 runs (Ipv6PlaceRuns), their ends in RFC 5952's form and as
// unsigned 128-bit numbers (numeric, not bigint, in a database). CSV as RFC
// 4180 has it, CRLF line ends.
void WriteRangeTable(const RecordList& records,
                     std::span<const RecordSpan> spans, std::ostream& out);

// The formats of a whole database's export.
enum class DatabaseFormat {
  kMmdb,       // WriteMmdb
  kCsv,        // WriteCidrTable
  kCsvRanges,  // WriteRangeTable
  kNginxGeo,   // WriteNginxGeo
};

// What an export takes besides the records.
struct DatabaseExportOptions {
  // The database file's modification time, for a MaxMind DB file.
  std::uint64_t build_epoch = 0;
  // The language of the names, for a MaxMind DB file (see MmdbOptions).
  std::string language = "ru";
  // Its English names, made ahead, or null (see MmdbOptions).
  EnglishNames* english_names = nullptr;
  // Whether the districts are countries (see MmdbOptions).
  bool districts_are_countries = false;
};

// Whether an export in `format` needs the records' countries (and
// locations), and so a record list loaded with them.
CountryField CountryFieldFor(DatabaseFormat format);

// Writes the export in `format` of `records` (loaded with
// CountryFieldFor(format)), from `spans`, their BestRecordSpans, to `out`,
// with `options`. Returns the places whose names were cut to suit the reader
// (WriteNginxGeo). Throws what the writer throws.
std::vector<CutPlace> WriteDatabase(DatabaseFormat format,
                                    const RecordList& records,
                                    std::span<const RecordSpan> spans,
                                    const DatabaseExportOptions& options,
                                    std::ostream& out);

// The modification time of the file at `path` in seconds since 1970, or 0
// when it cannot be told: the same file gives the same export.
std::uint64_t ModificationTime(const std::filesystem::path& path);

// `text` (UTF-8) between double quotes, with '"' and '\' escaped, as
// nginx's configuration reads a quoted string; cut after the last whole
// character that leaves it at most `longest` bytes long (at least 2).
std::string NginxQuoted(std::string_view text, std::size_t longest = SIZE_MAX);

}  // namespace kavrel
