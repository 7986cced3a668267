// A whole database as a MaxMind DB file (format 2.0), which GeoIP readers
// (libmaxminddb and the servers and tools built on it) open as a city
// database. Each network's data is laid out as GeoIP2 City data is:
//
//   {"city": {"names": {LANGUAGE: CITY, "en": CITY IN LATIN LETTERS}},
//    "country": {"iso_code": FIELD 4},
//    "federal_district": {"names": {...DISTRICT...}},
//
// or, for a database whose districts are countries (read from a GeoIP
// source), "country": {"iso_code": FIELD 4, "names": {...DISTRICT...}} and
// no federal_district;
//    "location": {"latitude": FIELD 8, "longitude": FIELD 9},
//    "subdivisions": [{"names": {...REGION...}}]}
//
// in UTF-8 whatever the database's code page, each place's data stored once.
// A name in Latin letters is its own English one; others are transliterated
// (see LatinName). An empty name or country leaves its key out, so that
// readers' defaults apply; the location is the place's, from fields 8 and 9
// of its lines (see PlaceLocation), where they give one.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "range_export/mmdb/english_names.h"
#include "range_export/mmdb/search_tree.h"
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
  // The tree is made in blocks of 2^tree_block_bits addresses, 16 to 32 (a
  // test seam: 32 makes it in one block, as a check of the blocks' join).
  int tree_block_bits = mmdb::SearchTree::kBlockBits;
  // The language of the database's names, under which they stand beside
  // "en" (a language tag that CheckMmdbLanguage takes).
  std::string language = "ru";
  // The English names, made ahead; null to have WriteMmdb make them.
  EnglishNames* english_names = nullptr;
  // Whether the districts are countries (a database read from a GeoIP
  // source): their names are then written as country.names, where GeoIP
  // readers look for a country's name, and no federal_district.
  bool districts_are_countries = false;
};

// Whether `language` is a language tag: 1 to 35 ASCII letters, digits and
// "-", beginning with a letter ("ru", "pt-BR", "zh-CN").
bool IsMmdbLanguage(std::string_view language);
// Throws Error unless IsMmdbLanguage(`language`).
void CheckMmdbLanguage(std::string_view language);

// Writes the MaxMind DB file of `records` (loaded with
// CountryField::kKeptWithLocation, else every country and location is
// empty) and `spans`, their BestRecordSpans, to
// `out`: an IPv6 tree in which IPv4 addresses are found as ::a.b.c.d, as
// ::ffff:a.b.c.d and as 2002:aabb:ccdd::, built of the fewest CIDR blocks
// that give each address the place of its span; and each IPv6 address the
// place of the smallest IPv6 range that holds it (see Ipv6Lookup), but in
// those three places of the IPv4 space. Throws Error when the database is
// too large for the format.
void WriteMmdb(const RecordList& records, std::span<const RecordSpan> spans,
               const MmdbOptions& options, std::ostream& out);

}  // namespace kavrel
