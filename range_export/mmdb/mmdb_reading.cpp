/*
 * Builds the same FoundPlace value from two sides, so that the two can be compared with ==. One
 * side takes a place from a RecordList and decodes its names to UTF-8; the other looks an address
 * up in a MaxMind DB through libmaxminddb. Both Find overloads hand their lookup result to
 * PlaceOf, which reads the fields through StringAt and ValueAt.
 */
#include "range_export/mmdb/mmdb_reading.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "range_export/mmdb/mmdb_file.h"
#include "range_index/base/error.h"
#include "range_index/text/ascii_name.h"
#include "range_index/text/code_page.h"

namespace kavrel::mmdb {
namespace {

// The value at the path of keys that `path` lists, ending with nullptr, of
// `type`; nullopt when the data holds no such path. Throws Error for a
// value of another type.
std::optional<MMDB_entry_data_s> ValueAt(MMDB_entry_s& entry,
                                         const char* const* path,
                                         std::uint32_t type) {
  MMDB_entry_data_s data;
  const int status = MMDB_aget_value(&entry, &data, path);
  // Absence shows up in two ways, as this status or as success without data, and it must be sorted
  // out before the type check, since data.type means nothing without data.
  if (status == MMDB_LOOKUP_PATH_DOES_NOT_MATCH_DATA_ERROR ||
      (status == MMDB_SUCCESS && !data.has_data)) {
    return std::nullopt;
  }
  // The message names only the first key: a failure at "city", "names", "en" is reported as
  // "city".
  if (status != MMDB_SUCCESS || data.type != type) {
    RaiseError(std::string("The MaxMind DB data has no value of its type at ") +
               path[0]);
  }
  return data;
}

// The string at `path`, or empty.
std::string StringAt(MMDB_entry_s& entry, const char* const* path) {
  const std::optional<MMDB_entry_data_s> data =
      ValueAt(entry, path, MMDB_DATA_TYPE_UTF8_STRING);
  if (!data) return {};
  // An empty string is written as a left-out key.
  if (data->data_size == 0) {
    RaiseError(std::string("The MaxMind DB data has an empty string at ") +
               path[0]);
  }
  // utf8_string points into the database and has no terminating null, so the length must come from
  // data_size. The copy stays valid after the Reader is closed.
  return std::string(data->utf8_string, data->data_size);
}

}  // namespace

FoundPlace PlaceOfRecord(const RecordList& records, std::uint32_t position) {
  return PlaceNumbered(records, records.PlaceOf(position));
}

FoundPlace PlaceNumbered(const RecordList& records, std::uint32_t place) {
  const PlaceNames names = records.NamesOfPlace(place);
  const CodePage code_page = records.code_page();
  // Decoded ahead because it is used twice: as the city itself and as the input of LatinName.
  const std::string city = DecodeToUtf8(names.city, code_page);
  // The values go in by position, and five of them are strings, so a swapped pair would still
  // compile.
  return FoundPlace{DecodeToUtf8(names.district, code_page),
                    DecodeToUtf8(names.region, code_page),
                    city,
                    DecodeToUtf8(records.CountryOfPlace(place), code_page),
                    LatinName(city),
                    records.LocationOfPlace(place)};
}

Reader::Reader(const std::string& path) {
  const int status = MMDB_open(path.c_str(), MMDB_MODE_MMAP, &db_);
  // When this throws, the destructor does not run, so MMDB_close is called only for a database
  // that did open.
  if (status != MMDB_SUCCESS) {
    RaiseError("Cannot open \"" + path + "\": " + MMDB_strerror(status));
  }
}

Reader::~Reader() { MMDB_close(&db_); }

std::optional<FoundPlace> Reader::Find(const std::string& address) const {
  int gai_error = 0;
  int mmdb_error = 0;
  const MMDB_lookup_result_s result =
      MMDB_lookup_string(&db_, address.c_str(), &gai_error, &mmdb_error);
  // Checked first, because no lookup takes place when the text does not parse, and mmdb_error then
  // says nothing about it.
  if (gai_error != 0) RaiseError("\"" + address + "\" is no address");
  if (mmdb_error != MMDB_SUCCESS) RaiseError(MMDB_strerror(mmdb_error));
  return PlaceOf(result);
}

std::optional<FoundPlace> Reader::Find(std::uint32_t address) const {
  sockaddr_in socket_address{};
  socket_address.sin_family = AF_INET;
  socket_address.sin_addr.s_addr = htonl(address);
  int mmdb_error = 0;
  const MMDB_lookup_result_s result = MMDB_lookup_sockaddr(
      &db_, reinterpret_cast<const sockaddr*>(&socket_address), &mmdb_error);
  if (mmdb_error != MMDB_SUCCESS) RaiseError(MMDB_strerror(mmdb_error));
  return PlaceOf(result);
}

std::optional<FoundPlace> Reader::PlaceOf(MMDB_lookup_result_s result) const {
  // An address without an entry gives nullopt, unlike an entry whose keys are all left out, which
  // gives a FoundPlace with empty fields.
  if (!result.found_entry) return std::nullopt;
  static const char* const kDistrict[] = {"federal_district", "names", "ru",
                                          nullptr};
  // Array steps are written as decimal text, so "0" picks the first subdivision; further ones are
  // not read.
  static const char* const kRegion[] = {"subdivisions", "0", "names", "ru",
                                        nullptr};
  static const char* const kCity[] = {"city", "names", "ru", nullptr};
  static const char* const kCountry[] = {"country", "iso_code", nullptr};
  static const char* const kCityEn[] = {"city", "names", "en", nullptr};
  static const char* const kLatitude[] = {"location", "latitude", nullptr};
  static const char* const kLongitude[] = {"location", "longitude", nullptr};
  FoundPlace place{
      StringAt(result.entry, kDistrict), StringAt(result.entry, kRegion),
      StringAt(result.entry, kCity),     StringAt(result.entry, kCountry),
      StringAt(result.entry, kCityEn),   std::nullopt};
  const auto latitude = ValueAt(result.entry, kLatitude, MMDB_DATA_TYPE_DOUBLE);
  const auto longitude =
      ValueAt(result.entry, kLongitude, MMDB_DATA_TYPE_DOUBLE);
  // Past this check both coordinates are present or both absent, so testing latitude alone is
  // enough before reading the two.
  if (latitude.has_value() != longitude.has_value()) {
    RaiseError("The MaxMind DB data has half a location");
  }
  if (latitude)
    place.location = {latitude->double_value, longitude->double_value};
  return place;
}

}  // namespace kavrel::mmdb
