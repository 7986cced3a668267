// PlaceRecords gathers the networks of a source other than the
// tab-separated file (a MaxMind DB file, a CSV of ranges) into the parsed
// lines that RecordList is built from, as if each network had been a line
// of the database: its range as the text "a.b.c.d-e.f.g.h", its district,
// region and city, and its country when field 4 is kept.
//
// Names come from files of other formats, which may hold what no line of a
// database can: they are taken as UTF-8, with each byte that is not part of
// valid UTF-8 read as U+FFFD, and each tab, line feed, carriage return and
// zero byte as a space, so that the database that convert writes of them
// reads back as the same places.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "range_index/addresses/address_range.h"
#include "range_index/base/intern_table.h"
#include "range_index/records/line_parser.h"

namespace kavrel {

// The names of a place as a source gives them, in UTF-8.
struct SourcePlace {
  std::string_view district;
  std::string_view region;
  std::string_view city;
  std::string_view country;  // field 4: taken only when kept
};

// A place's text as PlaceRecords keeps it, made fit for the fields of a
// line: "city\tregion\tdistrict", then "\tcountry" when kept.
struct PreparedPlace {
  std::string key;
  std::array<std::uint32_t, 3> lengths{};  // of the city, region, district
  std::uint32_t country_length = 0;
};

class PlaceRecords {
 public:
  // Gathers records that keep field 4, and the places' locations, as
  // `country` says.
  explicit PlaceRecords(CountryField country);

  // The number of `place`: the same for equal names (and countries, when
  // kept). Throws Error for a name longer than kMaxNameLength.
  std::uint32_t Place(const SourcePlace& place);
  // The same, in two steps: Prepare, which may run on any thread, and
  // Place. Prepare throws the errors.
  static PreparedPlace Prepare(const SourcePlace& place, CountryField country);
  std::uint32_t Place(const PreparedPlace& place);
  // Adds a location of place number `place`, when locations are kept (see
  // PlaceLocation::Add).
  void AddLocation(std::uint32_t place, double latitude, double longitude);
  // Adds the record of `range` at place number `place`, after those added.
  void Add(AddressRange range, std::uint32_t place);
  // Adds the IPv6 range `range` at place number `place`.
  void AddIpv6(const Ipv6Range& range, std::uint32_t place) {
    lines_.ipv6_records.push_back({range, place});
  }
  // Adds `count` IPv6 records, left for the caller to write (on any
  // threads) with ranges and places numbered by Place; the span is valid
  // until the next record is added.
  std::span<RawIpv6Record> AddIpv6(std::size_t count) {
    const std::size_t before = lines_.ipv6_records.size();
    lines_.ipv6_records.resize(before + count);
    return std::span(lines_.ipv6_records).subspan(before);
  }

  // The record of `range` at place number `place`: a dotted range's text
  // always packs. For readers that make records on several threads.
  static RawRecord RecordOf(AddressRange range, std::uint32_t place);
  // Adds `records`, made by RecordOf of places numbered by Place, after
  // those added; taken whole when none were.
  void Add(UnfilledLargeVector<RawRecord> records);

  std::size_t record_count() const { return lines_.records.size(); }

  // Hands over the lines gathered; the builder is spent.
  ParsedLines Finish();

 private:
  // `text` made fit for a field of a line, into `out`.
  static void AppendFieldText(std::string_view text, std::string& out);

  ParsedLines lines_;
  CountryField country_;
  // The numbers of the places' texts (PreparedPlace::key), which
  // lines_.names holds.
  InternTable table_;
};

}  // namespace kavrel
