#include "range_index/sources/csv_sources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "range_index/base/error.h"
#include "range_index/sources/csv_rows.h"
#include "range_index/sources/place_records.h"
#include "range_index/text/message_text.h"

namespace kavrel {
namespace {

// A CSV file of one format being read, for its errors.
struct CsvFile {
  std::filesystem::path path;
  std::string_view format;

  [[noreturn]] void Fail(const std::string& what) const {
    RaiseError(FailurePrefix() + what);
  }
  [[noreturn]] void Fail(std::uint64_t line, const std::string& what) const {
    Fail("line " + std::to_string(line) + ": " + what);
  }
  std::string FailurePrefix() const {
    return "Cannot read \"" + std::filesystem::absolute(path).string() +
           "\" as " + std::string(format) + ": ";
  }
  // Runs `read`, giving the errors that name no file (those of CsvRows and
  // of the places' names) this file's name and format.
  template <typename Read>
  auto Named(const Read& read) const {
    try {
      return read();
    } catch (const Error& error) {
      const std::string message = error.what();
      if (message.starts_with(FailurePrefix())) throw;
      Fail(message);
    }
  }

  // The whole file.
  std::string Read() const {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) Fail(std::strerror(errno));
    std::string bytes;
    struct stat status {};
    if (fstat(file, &status) == 0 && status.st_size > 0) {
      bytes.reserve(static_cast<std::size_t>(status.st_size));
    }
    char buffer[1 << 16];
    for (;;) {
      const ssize_t got = read(file, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        const int error = errno;
        close(file);
        Fail(std::strerror(error));
      }
      if (got == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    close(file);
    return bytes;
  }
};

// The columns named in `header`, by name, in the order of `names`.
template <std::size_t kCount>
std::array<std::size_t, kCount> ColumnsOf(
    const CsvFile& file, const std::vector<std::string>& header,
    const std::array<std::string_view, kCount>& names) {
  std::array<std::size_t, kCount> columns{};
  for (std::size_t i = 0; i < kCount; ++i) {
    const auto it = std::find(header.begin(), header.end(), names[i]);
    if (it == header.end()) {
      file.Fail("its header has no column " + std::string(names[i]));
    }
    columns[i] = static_cast<std::size_t>(it - header.begin());
  }
  return columns;
}

// A dotted-decimal IPv4 address: four numbers of 0 to 255.
std::optional<std::uint32_t> ReadIpv4(std::string_view text) {
  std::uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text[0] != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(
        text.data(), text.data() + std::min<std::size_t>(text.size(), 3),
        value);
    if (error != std::errc() || value > 255 || end == text.data()) {
      return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    address = address << 8 | value;
  }
  if (!text.empty()) return std::nullopt;
  return address;
}

// A network "address/n" cut at its slash: the address's text and n, at
// most `most`; nullopt where n is no such number or there is no slash.
struct NetworkText {
  std::string_view address;
  unsigned length;
};
std::optional<NetworkText> SplitNetwork(std::string_view text, unsigned most) {
  const std::size_t slash = text.find('/');
  if (slash == text.npos) return std::nullopt;
  const std::string_view length_text = text.substr(slash + 1);
  unsigned length = 0;
  const auto [end, error] = std::from_chars(
      length_text.data(), length_text.data() + length_text.size(), length);
  if (error != std::errc() || end != length_text.data() + length_text.size() ||
      length_text.empty() || length > most) {
    return std::nullopt;
  }
  return NetworkText{text.substr(0, slash), length};
}

// A CIDR network "a.b.c.d/n" whose address bits below its prefix are zero.
std::optional<AddressRange> ReadIpv4Network(std::string_view text) {
  const std::optional<NetworkText> network = SplitNetwork(text, 32);
  if (!network) return std::nullopt;
  const std::optional<std::uint32_t> address = ReadIpv4(network->address);
  const std::uint64_t size = std::uint64_t{1} << (32 - network->length);
  if (!address || *address % size != 0) return std::nullopt;
  return AddressRange{*address,
                      static_cast<std::uint32_t>(*address + size - 1)};
}

// The same of an IPv6 network "2001:db8::/32".
std::optional<Ipv6Range> ReadIpv6Network(std::string_view text) {
  const std::optional<NetworkText> network = SplitNetwork(text, 128);
  if (!network) return std::nullopt;
  const std::optional<Ipv6Address> address = ParseIpv6Address(network->address);
  const Uint128 host = network->length == 0
                           ? kMaxUint128
                           : (Uint128{1} << (128 - network->length)) - 1;
  if (!address || (address->number() & host) != 0) return std::nullopt;
  return Ipv6Range{*address, Ipv6Address::FromNumber(address->number() | host)};
}

std::optional<double> ReadDegrees(std::string_view text) {
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// A field's text as a message quotes it: cut when long, its control bytes
// (a zero byte would end the message) shown as \xNN.
std::string Quoted(std::string_view field) {
  return QuoteForMessage(field, CodePage::kUtf8, '"');
}

// A name of a file that says "-" for none.
std::string_view NameOrNone(const std::string& name) {
  return name == "-" ? std::string_view() : std::string_view(name);
}

// The names of a GeoLite2 location.
struct LocationNames {
  std::string district;
  std::string region;
  std::string city;
  std::string country;
};

// The Locations files of the GeoLite2 pair whose Blocks file is `blocks`,
// by language: "PREFIX-Blocks-*.csv" has "PREFIX-Locations-LANG.csv" beside
// it, one a language.
std::map<std::string, std::filesystem::path> LocationsBeside(
    const std::filesystem::path& blocks, std::string_view prefix) {
  const std::filesystem::path folder = blocks.parent_path();
  std::map<std::string, std::filesystem::path> found;
  std::error_code error;
  const std::string start = std::string(prefix) + "-Locations-";
  for (const auto& entry : std::filesystem::directory_iterator(
           folder.empty() ? std::filesystem::path(".") : folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(start) && name.ends_with(".csv") &&
        name.size() > start.size() + 4) {
      found[name.substr(start.size(), name.size() - start.size() - 4)] =
          entry.path();
    }
  }
  return found;
}

// Of the Locations files `beside`, the one of `language` as MatchLanguage
// finds it, else English, else the first.
std::optional<std::filesystem::path> LocationsIn(
    const std::map<std::string, std::filesystem::path>& beside,
    const std::string& language) {
  if (beside.empty()) return std::nullopt;
  std::vector<std::string> languages;
  for (const auto& [code, path] : beside) languages.push_back(code);
  for (const std::string& tried :
       {MatchLanguage(language, languages), std::string("en")}) {
    if (const auto it = beside.find(tried); it != beside.end()) {
      return it->second;
    }
  }
  return beside.begin()->second;
}

// The names of each geoname_id of a Locations file.
std::unordered_map<std::uint64_t, LocationNames> ReadLocations(
    const CsvFile& file) {
  const std::string text = file.Read();
  CsvRows rows(text);
  std::vector<std::string> fields;
  if (!rows.Next(fields)) file.Fail("it is empty");
  const auto columns = ColumnsOf<3>(
      file, fields, {"geoname_id", "country_iso_code", "country_name"});
  // The Country edition's Locations file has no regions nor cities: its
  // places are countries.
  const auto optional_column = [&](std::string_view name) {
    const auto it = std::find(fields.begin(), fields.end(), name);
    return it == fields.end()
               ? std::nullopt
               : std::optional<std::size_t>(
                     static_cast<std::size_t>(it - fields.begin()));
  };
  const std::optional<std::size_t> region_column =
      optional_column("subdivision_1_name");
  const std::optional<std::size_t> city_column = optional_column("city_name");
  const std::size_t needed =
      std::max({columns[0], columns[1], columns[2], region_column.value_or(0),
                city_column.value_or(0)});
  const auto field_at = [&](const std::optional<std::size_t>& column) {
    return column ? fields[*column] : std::string();
  };
  std::unordered_map<std::uint64_t, LocationNames> locations;
  while (rows.Next(fields)) {
    if (fields.size() == 1 && fields[0].empty()) continue;
    if (fields.size() <= needed) {
      file.Fail(rows.line(), "it has " + std::to_string(fields.size()) +
                                 " fields, fewer than the header names");
    }
    std::uint64_t id = 0;
    const std::string& id_text = fields[columns[0]];
    const auto [end, error] =
        std::from_chars(id_text.data(), id_text.data() + id_text.size(), id);
    if (id_text.empty() || error != std::errc() ||
        end != id_text.data() + id_text.size()) {
      file.Fail(rows.line(), "geoname_id " + Quoted(id_text) + " is no number");
    }
    locations[id] = {fields[columns[2]], field_at(region_column),
                     field_at(city_column), fields[columns[1]]};
  }
  return locations;
}

// Gives each name of `names` that is empty the name of `fallback` for the
// same location. The country code is the same in every language.
void FillMissingNames(
    std::unordered_map<std::uint64_t, LocationNames>& names,
    const std::unordered_map<std::uint64_t, LocationNames>& fallback) {
  for (auto& [id, place] : names) {
    if (!place.district.empty() && !place.region.empty() &&
        !place.city.empty()) {
      continue;
    }
    const auto found = fallback.find(id);
    if (found == fallback.end()) continue;
    for (auto [name, other] :
         {std::pair{&place.district, &found->second.district},
          std::pair{&place.region, &found->second.region},
          std::pair{&place.city, &found->second.city}}) {
      if (name->empty()) *name = *other;
    }
  }
}

// Adds the location of `fields` at the columns given, where both are
// numbers.
void AddLocationAt(PlaceRecords& records, std::uint32_t place,
                   const std::vector<std::string>& fields,
                   std::size_t latitude_column, std::size_t longitude_column) {
  if (fields.size() <= std::max(latitude_column, longitude_column)) return;
  const std::optional<double> latitude = ReadDegrees(fields[latitude_column]);
  const std::optional<double> longitude = ReadDegrees(fields[longitude_column]);
  if (latitude && longitude) records.AddLocation(place, *latitude, *longitude);
}

// The row being read of a file, for its errors.
struct Row {
  const CsvFile& file;
  std::uint64_t line;

  [[noreturn]] void Fail(const std::string& what) const {
    file.Fail(line, what);
  }
  // A decimal address number; nullopt for one of 2^64 or more (IPv6).
  // A decimal number of up to 128 bits; Fail for another text.
  Uint128 Number128(const std::string& text) const {
    Uint128 value = 0;
    for (const char c : text) {
      const auto digit = static_cast<unsigned>(c - '0');
      if (c < '0' || c > '9' || value > kMaxUint128 / 10 ||
          (value == kMaxUint128 / 10 && digit > kMaxUint128 % 10)) {
        Fail(Quoted(text) + " is no address number");
      }
      value = value * 10 + digit;
    }
    if (text.empty()) Fail(Quoted(text) + " is no address number");
    return value;
  }

  std::optional<std::uint64_t> Number(const std::string& text) const {
    std::uint64_t value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return std::nullopt;
    if (text.empty() || error != std::errc() ||
        end != text.data() + text.size()) {
      Fail(Quoted(text) + " is no address number");
    }
    return value;
  }
};

// A range of a row and its place; no range for an IPv6 one.
struct RangeRow {
  std::optional<AddressRange> range;
  SourcePlace place;
  std::optional<Ipv6Range> ipv6;  // where the row's range is IPv6
};

// A CSV of ranges, one a row: first, last, then more fields, `least_fields`
// at least, with the location in fields 7 and 8 where they are numbers; a
// first row whose first field is `header` is its header.
struct RangeCsv {
  CsvFile file;
  std::string_view header;
  std::size_t least_fields;
  std::string_view first_fields;  // the names of the least, for errors

  // Reads the rows, each through `read`, which gives its range and place,
  // or nullopt for a row of no record.
  template <typename ReadRow>
  SourceLines Read(CountryField country, const ReadRow& read) const {
    return file.Named([&] { return ReadRows(country, read); });
  }

  template <typename ReadRow>
  SourceLines ReadRows(CountryField country, const ReadRow& read) const {
    const std::string text = file.Read();
    CsvRows rows(text);
    std::vector<std::string> fields;
    SourceLines source;
    PlaceRecords records(country);
    while (rows.Next(fields)) {
      if (fields.size() == 1 && fields[0].empty()) continue;
      if (rows.line() == 1 && fields[0] == header) continue;
      const Row row{file, rows.line()};
      if (fields.size() < least_fields) {
        row.Fail("it has " + std::to_string(fields.size()) +
                 " fields, fewer than the " + std::to_string(least_fields) +
                 " of " + std::string(first_fields));
      }
      const std::optional<RangeRow> range_row = read(fields, row);
      if (!range_row) continue;
      const std::uint32_t place = records.Place(range_row->place);
      AddLocationAt(records, place, fields, 6, 7);
      if (range_row->range) {
        records.Add(*range_row->range, place);
      } else {
        records.AddIpv6(*range_row->ipv6, place);
      }
    }
    source.lines = records.Finish();
    // Countries, and names in English (or codes).
    source.names_language = "en";
    source.districts_are_countries = true;
    return source;
  }
};

// Reads the Blocks file `blocks` of a GeoLite2 pair whose Locations file
// `locations` gave `names`, of either family, into `records`, whose places
// of the Locations' ids are `place_of_id`.
void ReadBlocks(const CsvFile& blocks, const CsvFile& locations,
                const std::unordered_map<std::uint64_t, LocationNames>& names,
                PlaceRecords& records,
                std::unordered_map<std::uint64_t, std::uint32_t>& place_of_id) {
  const std::string text = blocks.Read();
  CsvRows rows(text);
  std::vector<std::string> fields;
  if (!rows.Next(fields)) blocks.Fail("it is empty");
  const auto columns = ColumnsOf<2>(blocks, fields, {"network", "geoname_id"});
  const auto latitude_at = std::find(fields.begin(), fields.end(), "latitude");
  const auto longitude_at =
      std::find(fields.begin(), fields.end(), "longitude");
  const bool has_location =
      latitude_at != fields.end() && longitude_at != fields.end();
  const std::size_t latitude_column =
      static_cast<std::size_t>(latitude_at - fields.begin());
  const std::size_t longitude_column =
      static_cast<std::size_t>(longitude_at - fields.begin());

  while (rows.Next(fields)) {
    if (fields.size() == 1 && fields[0].empty()) continue;
    if (fields.size() <= std::max(columns[0], columns[1])) {
      blocks.Fail(rows.line(), "it has " + std::to_string(fields.size()) +
                                   " fields, fewer than the header names");
    }
    const std::string& network = fields[columns[0]];
    std::optional<AddressRange> range;
    std::optional<Ipv6Range> ipv6;
    if (network.find(':') != network.npos) {
      ipv6 = ReadIpv6Network(network);
      if (!ipv6) {
        blocks.Fail(rows.line(), Quoted(network) + " is no IPv6 network");
      }
    } else {
      range = ReadIpv4Network(network);
      if (!range) {
        blocks.Fail(rows.line(), Quoted(network) + " is no IPv4 network");
      }
    }
    const std::string& id_text = fields[columns[1]];
    std::uint64_t id = 0;
    const auto [end, error] =
        std::from_chars(id_text.data(), id_text.data() + id_text.size(), id);
    const bool no_id = id_text.empty();
    if (!no_id &&
        (error != std::errc() || end != id_text.data() + id_text.size())) {
      blocks.Fail(rows.line(),
                  "geoname_id " + Quoted(id_text) + " is no number");
    }
    const auto [it, added] =
        place_of_id.try_emplace(no_id ? UINT64_MAX : id, 0);
    if (added) {
      if (no_id) {
        it->second = records.Place(SourcePlace{});
      } else {
        const auto found = names.find(id);
        if (found == names.end()) {
          blocks.Fail(rows.line(), "geoname_id " + id_text + " is not in " +
                                       locations.path.filename().string());
        }
        const LocationNames& place = found->second;
        it->second = records.Place(
            {place.district, place.region, place.city, place.country});
      }
    }
    if (has_location) {
      AddLocationAt(records, it->second, fields, latitude_column,
                    longitude_column);
    }
    if (range) {
      records.Add(*range, it->second);
    } else {
      records.AddIpv6(*ipv6, it->second);
    }
  }
}

}  // namespace

SourceLines ReadGeoLite2Csv(const std::filesystem::path& path,
                            CountryField country,
                            const SourceOptions& options) {
  const CsvFile opened{path, "GeoLite2 CSV"};
  const std::string name = path.filename().string();
  std::filesystem::path blocks_path;
  std::optional<std::filesystem::path> locations_path;
  std::map<std::string, std::filesystem::path> beside;
  if (const std::size_t at = name.find("-Blocks-"); at != name.npos) {
    blocks_path = path;
    beside = LocationsBeside(path, name.substr(0, at));
    locations_path = LocationsIn(beside, NamesLanguage(options));
    if (!locations_path) {
      opened.Fail("no Locations file lies beside it (" + name.substr(0, at) +
                  "-Locations-" + NamesLanguage(options) + ".csv)");
    }
  } else if (const std::size_t at = name.find("-Locations-"); at != name.npos) {
    locations_path = path;
    blocks_path =
        path.parent_path() / (name.substr(0, at) + "-Blocks-IPv4.csv");
    beside = LocationsBeside(path, name.substr(0, at));
  } else {
    opened.Fail(
        "its name is not that of a Blocks or a Locations file (such as "
        "GeoLite2-City-Blocks-IPv4.csv), by which the pair is found");
  }
  const CsvFile locations{*locations_path, "GeoLite2 CSV"};
  std::unordered_map<std::uint64_t, LocationNames> names =
      locations.Named([&] { return ReadLocations(locations); });
  // The names that the language lacks are taken in English, as a MaxMind DB
  // file's reader takes them: a Locations file holds every location, with
  // an empty name where the language has none.
  const auto english = beside.find("en");
  if (english != beside.end() && english->second != *locations_path) {
    const CsvFile english_file{english->second, "GeoLite2 CSV"};
    const std::unordered_map<std::uint64_t, LocationNames> fallback =
        english_file.Named([&] { return ReadLocations(english_file); });
    FillMissingNames(names, fallback);
  }
  // The Blocks files of both families beside each other, whichever exist:
  // the one opened at least.
  std::vector<std::filesystem::path> blocks_paths = {blocks_path};
  const std::string blocks_name = blocks_path.filename().string();
  for (const char* family : {"-Blocks-IPv4.csv", "-Blocks-IPv6.csv"}) {
    const std::filesystem::path other =
        blocks_path.parent_path() /
        (blocks_name.substr(0, blocks_name.find("-Blocks-")) + family);
    std::error_code error;
    if (other.filename() != blocks_path.filename() &&
        std::filesystem::is_regular_file(other, error)) {
      blocks_paths.push_back(other);
    }
  }
  PlaceRecords records(country);
  std::unordered_map<std::uint64_t, std::uint32_t> place_of_id;
  for (const std::filesystem::path& each : blocks_paths) {
    const CsvFile file{each, "GeoLite2 CSV"};
    file.Named(
        [&] { ReadBlocks(file, locations, names, records, place_of_id); });
  }
  SourceLines source;
  source.lines = records.Finish();
  // The language of the Locations file read, from its name.
  source.names_language = "en";
  for (const auto& [code, beside_path] : beside) {
    if (beside_path == *locations_path) source.names_language = code;
  }
  source.districts_are_countries = true;
  return source;
}

SourceLines ReadIp2LocationCsv(const std::filesystem::path& path,
                               CountryField country) {
  // IPv4 addresses as IPv4-mapped IPv6 ones, in the IPv6 files.
  constexpr std::uint64_t kMappedFirst = 0xFFFF00000000;
  constexpr std::uint64_t kMappedLast = 0xFFFFFFFFFFFF;
  // DB1 ends with the country; DB3 and the larger editions go on with the
  // region and the city.
  const RangeCsv csv{{path, "IP2Location CSV"},
                     "ip_from",
                     4,
                     "ip_from, ip_to, country_code and country_name"};
  return csv.Read(
      country,
      [&](const std::vector<std::string>& fields,
          const Row& row) -> std::optional<RangeRow> {
        // IPv4 as IPv4-mapped IPv6 in the IPv6 editions; the other IPv6
        // ranges as IPv6.
        Uint128 first = row.Number128(fields[0]);
        Uint128 last = row.Number128(fields[1]);
        if (first > last) {
          row.Fail("ip_from " + Quoted(fields[0]) + " is above ip_to " +
                   Quoted(fields[1]));
        }
        if (first >= kMappedFirst && last <= kMappedLast) {
          first -= kMappedFirst;
          last -= kMappedFirst;
        }
        const auto name_at = [&](std::size_t column) {
          return column < fields.size() ? NameOrNone(fields[column])
                                        : std::string_view();
        };
        const SourcePlace place{name_at(3), name_at(4), name_at(5), name_at(2)};
        // An unallocated range, of no place.
        if (place.district.empty() && place.region.empty() &&
            place.city.empty()) {
          return std::nullopt;
        }
        if (last > UINT32_MAX) {
          return RangeRow{std::nullopt, place,
                          Ipv6Range{Ipv6Address::FromNumber(first),
                                    Ipv6Address::FromNumber(last)}};
        }
        return RangeRow{AddressRange{static_cast<std::uint32_t>(first),
                                     static_cast<std::uint32_t>(last)},
                        place, std::nullopt};
      });
}

SourceLines ReadDbIpCsv(const std::filesystem::path& path,
                        CountryField country) {
  // The country edition has three fields; the city edition six and more.
  const RangeCsv csv{
      {path, "DB-IP CSV"}, "ip_start", 3, "ip_start, ip_end and country"};
  return csv.Read(
      country,
      [](const std::vector<std::string>& fields,
         const Row& row) -> std::optional<RangeRow> {
        if (fields.size() > 3 && fields.size() < 6) {
          row.Fail("it has " + std::to_string(fields.size()) +
                   " fields: neither the 3 of ip_start, ip_end and country "
                   "nor the 6 or more of ip_start, ip_end, continent, "
                   "country, stateprov and city");
        }
        RangeRow range_row;
        range_row.place =
            fields.size() == 3
                ? SourcePlace{fields[2], {}, {}, fields[2]}
                : SourcePlace{fields[3], fields[4], fields[5], fields[3]};
        // Its IPv6 rows hold IPv6 addresses at both ends.
        const bool ipv6 = fields[0].find(':') != std::string::npos ||
                          fields[1].find(':') != std::string::npos;
        if (ipv6) {
          const std::optional<Ipv6Address> first = ParseIpv6Address(fields[0]);
          const std::optional<Ipv6Address> last = ParseIpv6Address(fields[1]);
          if (!first) row.Fail(Quoted(fields[0]) + " is no IPv6 address");
          if (!last) row.Fail(Quoted(fields[1]) + " is no IPv6 address");
          if (*first > *last) {
            row.Fail(Quoted(fields[0]) + " is above " + Quoted(fields[1]));
          }
          range_row.ipv6 = Ipv6Range{*first, *last};
          return range_row;
        }
        const std::optional<std::uint32_t> first = ReadIpv4(fields[0]);
        const std::optional<std::uint32_t> last = ReadIpv4(fields[1]);
        if (!first) row.Fail(Quoted(fields[0]) + " is no IPv4 address");
        if (!last) row.Fail(Quoted(fields[1]) + " is no IPv4 address");
        if (*first > *last) {
          row.Fail(Quoted(fields[0]) + " is above " + Quoted(fields[1]));
        }
        range_row.range = AddressRange{*first, *last};
        return range_row;
      });
}

}  // namespace kavrel
