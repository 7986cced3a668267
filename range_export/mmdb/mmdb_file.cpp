#include "range_export/mmdb/mmdb_file.h"

#include <algorithm>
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
#include "range_index/base/in_parallel.h"
#include "range_index/base/keyed_hash.h"
#include "range_index/text/code_page.h"

namespace kavrel {
namespace {

// Between the data section and the metadata.
constexpr std::string_view kMetadataMarker = "\xAB\xCD\xEFMaxMind.com";

// The data of the records' places, each place's map written once.
class PlaceDataWriter {
 public:
  PlaceDataWriter(const RecordList& records, const MmdbOptions& options,
                  EnglishNames& english_names, mmdb::DataEncoder& data)
      : records_(records),
        options_(options),
        english_names_(english_names),
        data_(data),
        offsets_(records.place_count(), kNone) {}

  // Writes the data of `place`, that of the record at `position`, unless
  // written before.
  void Write(std::uint32_t place, std::uint32_t position) {
    std::uint32_t& offset = offsets_[place];
    if (offset == kNone) offset = WritePlace(position);
  }

  // The offset of each place's data, by place: the places written.
  std::vector<std::uint32_t> TakeOffsets() { return std::move(offsets_); }

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // A key of a map: written as a string the first time, then pointed to.
  void Key(std::string_view key) {
    const auto it = keys_.find(key);
    if (it == keys_.end()) {
      keys_.emplace(std::string(key), data_.size());
      data_.String(key);
    } else {
      data_.Pointer(it->second);
    }
  }

  // `{"names": {LANGUAGE: name, "en": English}}`, "en" alone when the
  // language is English.
  void Names(const std::string& name) {
    const bool english_only = options_.language == "en";
    data_.Map(1);
    Key("names");
    data_.Map(english_only ? 1 : 2);
    if (!english_only) {
      Key(options_.language);
      data_.String(name);
    }
    Key("en");
    data_.String(english_names_.Of(name));
  }

  // Writes the map of the place of the record at `position`; returns its
  // offset.
  std::uint32_t WritePlace(std::uint32_t position) {
    const std::uint32_t offset = data_.size();
    const RecordView record = records_[position];
    const CodePage code_page = records_.code_page();
    const std::string city = DecodeToUtf8(record.city, code_page);
    const std::string region = DecodeToUtf8(record.region, code_page);
    const std::string district = DecodeToUtf8(record.district, code_page);
    const std::string country =
        DecodeToUtf8(records_.CountryOf(position), code_page);
    const std::optional<Location> location = records_.LocationOf(position);
    data_.Map(static_cast<std::uint32_t>(
        !city.empty() + !country.empty() + !district.empty() +
        location.has_value() + !region.empty()));
    if (!city.empty()) {
      Key("city");
      Names(city);
    }
    if (!country.empty()) {
      Key("country");
      data_.Map(1);
      Key("iso_code");
      data_.String(country);
    }
    if (!district.empty()) {
      Key("federal_district");
      Names(district);
    }
    if (location) {
      Key("location");
      data_.Map(2);
      Key("latitude");
      data_.Double(location->latitude);
      Key("longitude");
      data_.Double(location->longitude);
    }
    if (!region.empty()) {
      Key("subdivisions");
      data_.Array(1);
      Names(region);
    }
    return offset;
  }

  const RecordList& records_;
  const MmdbOptions& options_;
  EnglishNames& english_names_;
  mmdb::DataEncoder& data_;
  std::vector<std::uint32_t> offsets_;  // by place
  // Keyed: the keys include the language given (see keyed_hash.h).
  std::unordered_map<std::string, std::uint32_t, KeyedTextHash, std::equal_to<>>
      keys_;
};

// The runs of the addresses of each place, with the place's number as
// their data.
UnfilledLargeVector<mmdb::DataRun> PlaceNumberRuns(
    std::span<const PlaceRun> place_runs) {
  UnfilledLargeVector<mmdb::DataRun> runs(place_runs.size());
  const unsigned parts = ParallelWidth();
  InParallel(parts, [&](unsigned part) {
    const std::size_t end = PartBound(place_runs.size(), parts, part + 1);
    for (std::size_t i = PartBound(place_runs.size(), parts, part); i < end;
         ++i) {
      const PlaceRun& run = place_runs[i];
      runs[i] = {run.span.first, run.span.last, run.place};
    }
  });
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
  CheckMmdbLanguage(options.language);
  // The English names, unless they are being made already, are made from
  // here on, while the runs are found.
  std::optional<EnglishNames> own_english_names;
  EnglishNames& english_names = options.english_names != nullptr
                                    ? *options.english_names
                                    : own_english_names.emplace(records);
  const UnfilledLargeVector<PlaceRun> place_runs = PlaceRuns(records, spans);
  // The tree is made of the runs by their places' numbers while the
  // places' data is written (its transliteration takes longest), each
  // place's once, in the order of the addresses; the tree's records then
  // take each place's offset as they are written out.
  mmdb::DataEncoder data(/*share_strings=*/true);
  std::vector<std::uint32_t> offsets;
  std::optional<mmdb::SearchTree> tree;
  InParallel(2, [&](unsigned part) {
    if (part == 0) {
      PlaceDataWriter writer(records, options, english_names, data);
      for (const auto& [run, place] : place_runs) {
        writer.Write(place, run.position);
      }
      offsets = writer.TakeOffsets();
    } else {
      tree.emplace(PlaceNumberRuns(place_runs), options.two_parts_from);
    }
  });
  const int record_size =
      tree->RecordSize(data.size(), options.min_record_size);
  tree->WriteTo(out, record_size, offsets);
  out.write(std::string(16, '\0').data(), 16);
  out.write(data.bytes().data(),
            static_cast<std::streamsize>(data.bytes().size()));
  out << kMetadataMarker << Metadata(tree->node_count(), record_size, options);
}

}  // namespace kavrel
