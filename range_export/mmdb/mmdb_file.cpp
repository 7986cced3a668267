#include "range_export/mmdb/mmdb_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "range_export/database_export.h"
#include "range_export/mmdb/data_encoder.h"
#include "range_export/mmdb/search_tree.h"
#include "range_index/base/error.h"
#include "range_index/base/keyed_hash.h"
#include "range_index/text/ascii_name.h"
#include "range_index/text/code_page.h"

namespace kavrel {
namespace {

// Between the data section and the metadata.
constexpr std::string_view kMetadataMarker = "\xAB\xCD\xEFMaxMind.com";

// The English names of a database's places, each made once: most repeat
// (a region's name in every city of it), and transliteration is slow.
class EnglishNames {
 public:
  const std::string& Of(const std::string& name) {
    auto [it, added] = names_.try_emplace(name);
    if (added) it->second = LatinName(name);
    return it->second;
  }

 private:
  // Keyed: the strings are the file's names (see keyed_hash.h).
  std::unordered_map<std::string, std::string, KeyedTextHash, std::equal_to<>>
      names_;
};

// What is written of a place.
struct PlaceData {
  const MmdbOptions& options;
  EnglishNames& english;
  mmdb::DataEncoder& data;

  // `{"names": {LANGUAGE: name, "en": English}}`, "en" alone when the
  // language is English.
  void Names(const std::string& name) {
    const bool english_only = options.language == "en";
    data.Map(1);
    data.String("names");
    data.Map(english_only ? 1 : 2);
    if (!english_only) {
      data.String(options.language);
      data.String(name);
    }
    data.String("en");
    data.String(english.Of(name));
  }
};

// Decimal degrees within `limit` either way, or nullopt.
std::optional<double> Degrees(std::string_view text, double limit) {
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() ||
      end != text.data() + text.size() || !std::isfinite(value) ||
      std::fabs(value) > limit) {
    return std::nullopt;
  }
  return value;
}

void AppendPlace(PlaceData place, const RecordList& records,
                 std::uint32_t position) {
  const RecordView record = records[position];
  const CodePage code_page = records.code_page();
  const std::string city = DecodeToUtf8(record.city, code_page);
  const std::string region = DecodeToUtf8(record.region, code_page);
  const std::string district = DecodeToUtf8(record.district, code_page);
  const std::string country =
      DecodeToUtf8(records.CountryOf(position), code_page);
  const std::optional<std::pair<double, double>> location =
      MmdbLocationOf(records, position);
  mmdb::DataEncoder& data = place.data;
  data.Map(static_cast<std::uint32_t>(!city.empty() + !country.empty() +
                                      !district.empty() + location.has_value() +
                                      !region.empty()));
  if (!city.empty()) {
    data.String("city");
    place.Names(city);
  }
  if (!country.empty()) {
    data.String("country");
    data.Map(1);
    data.String("iso_code");
    data.String(country);
  }
  if (!district.empty()) {
    data.String("federal_district");
    place.Names(district);
  }
  if (location) {
    data.String("location");
    data.Map(2);
    data.String("latitude");
    data.Double(location->first);
    data.String("longitude");
    data.Double(location->second);
  }
  if (!region.empty()) {
    data.String("subdivisions");
    data.Array(1);
    place.Names(region);
  }
}

// The runs of the addresses of each place, with the offset of the place's
// data, which is added to `data` once, in the order of the addresses.
UnfilledLargeVector<mmdb::DataRun> DataRuns(const RecordList& records,
                                            std::span<const RecordSpan> spans,
                                            const MmdbOptions& options,
                                            mmdb::DataEncoder& data) {
  EnglishNames english;
  std::vector<std::uint32_t> data_of_place(records.place_count(), UINT32_MAX);
  const UnfilledLargeVector<PlaceRun> place_runs = PlaceRuns(records, spans);
  UnfilledLargeVector<mmdb::DataRun> runs;
  runs.reserve(place_runs.size());
  for (const auto& [run, place] : place_runs) {
    std::uint32_t& offset = data_of_place[place];
    if (offset == UINT32_MAX) {
      offset = data.size();
      AppendPlace({options, english, data}, records, run.position);
    }
    runs.push_back({run.first, run.last, offset});
  }
  return runs;
}

std::string Metadata(std::uint32_t node_count, int record_size,
                     const MmdbOptions& options) {
  const std::uint64_t build_epoch = options.build_epoch;
  mmdb::DataEncoder metadata(/*share_strings=*/false);
  metadata.Map(9);
  metadata.String("binary_format_major_version");
  metadata.Uint16(2);
  metadata.String("binary_format_minor_version");
  metadata.Uint16(0);
  metadata.String("build_epoch");
  // Readers take an epoch of 0 for a missing one and refuse the file.
  metadata.Uint64(std::max<std::uint64_t>(build_epoch, 1));
  metadata.String("database_type");
  metadata.String("Kavrel-City");
  metadata.String("description");
  metadata.Map(2);
  metadata.String("en");
  metadata.String("Places of IPv4 address ranges, from a kavrel database");
  metadata.String("ru");
  metadata.String("Места диапазонов адресов IPv4 из базы kavrel");
  metadata.String("ip_version");
  metadata.Uint16(6);
  metadata.String("languages");
  if (options.language == "en") {
    metadata.Array(1);
  } else {
    metadata.Array(2);
    metadata.String(options.language);
  }
  metadata.String("en");
  metadata.String("node_count");
  metadata.Uint32(node_count);
  metadata.String("record_size");
  metadata.Uint16(static_cast<std::uint16_t>(record_size));
  return metadata.bytes();
}

}  // namespace

std::optional<std::pair<double, double>> MmdbLocationOf(
    const RecordList& records, std::uint32_t position) {
  const auto [latitude_text, longitude_text] = records.LocationOf(position);
  const std::optional<double> latitude = Degrees(latitude_text, 90);
  const std::optional<double> longitude = Degrees(longitude_text, 180);
  if (!latitude || !longitude || (*latitude == 0 && *longitude == 0)) {
    return std::nullopt;
  }
  return std::pair(*latitude, *longitude);
}

void CheckMmdbLanguage(std::string_view language) {
  const auto is_letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  const bool valid =
      !language.empty() && language.size() <= 35 && is_letter(language[0]) &&
      std::all_of(language.begin(), language.end(), [&](char c) {
        return is_letter(c) || (c >= '0' && c <= '9') || c == '-';
      });
  if (!valid) {
    RaiseError("Invalid language \"" + std::string(language) +
               "\": it must be a language tag such as ru, en or pt-BR");
  }
}

void WriteMmdb(const RecordList& records, std::span<const RecordSpan> spans,
               const MmdbOptions& options, std::ostream& out) {
  mmdb::DataEncoder data(/*share_strings=*/true);
  CheckMmdbLanguage(options.language);
  const mmdb::SearchTree tree(DataRuns(records, spans, options, data),
                              options.two_parts_from);
  const int record_size = tree.RecordSize(data.size(), options.min_record_size);
  tree.WriteTo(out, record_size);
  out.write(std::string(16, '\0').data(), 16);
  out.write(data.bytes().data(),
            static_cast<std::streamsize>(data.bytes().size()));
  out << kMetadataMarker << Metadata(tree.node_count(), record_size, options);
}

}  // namespace kavrel
