// Reading the MaxMind DB files that WriteMmdb writes back with libmaxminddb,
// the reader that GeoIP tools are built on: for the tests, the fuzz target
// and the benchmarks, which check our files with it.
#pragma once

#include <maxminddb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "range_index/records/record_list.h"

namespace kavrel::mmdb {

// The place data of a network, as WriteMmdb lays it out (with the names
// under "ru"); a key left out reads as empty.
struct FoundPlace {
  std::string district;
  std::string region;
  std::string city;
  std::string country;
  std::string city_en;  // the city under "en"
  std::optional<Location> location;
  friend bool operator==(const FoundPlace&, const FoundPlace&) = default;
};

// The place data that WriteMmdb writes for the record at `position` of
// `records`: what a reader should find for the addresses it answers.
FoundPlace PlaceOfRecord(const RecordList& records, std::uint32_t position);
// The same of place number `place`.
FoundPlace PlaceNumbered(const RecordList& records, std::uint32_t place);

class Reader {
 public:
  // Opens the file at `path`; throws Error with libmaxminddb's reason when
  // it cannot.
  explicit Reader(const std::string& path);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  const MMDB_metadata_s& metadata() const { return db_.metadata; }

  // The place of `address`, an IPv4 or IPv6 text; nullopt when the file has
  // none for it. Throws Error for a text that is no address, or data of
  // another layout.
  std::optional<FoundPlace> Find(const std::string& address) const;
  // The place of an IPv4 address.
  std::optional<FoundPlace> Find(std::uint32_t address) const;

 private:
  std::optional<FoundPlace> PlaceOf(MMDB_lookup_result_s result) const;

  mutable MMDB_s db_{};
};

}  // namespace kavrel::mmdb
