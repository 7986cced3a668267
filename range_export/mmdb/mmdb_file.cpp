#include "range_export/mmdb/mmdb_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "range_export/database_export.h"
#include "range_export/mmdb/data_encoder.h"
#include "range_export/mmdb/search_tree.h"
#include "range_index/base/error.h"
#include "range_index/base/in_parallel.h"
#include "range_index/text/code_page.h"

namespace kavrel {
namespace {

// Between the data section and the metadata.
constexpr std::string_view kMetadataMarker = "\xAB\xCD\xEFMaxMind.com";

// The data of the records' places, each place's map written once. Keys
// and names are written whole the first time and pointed to after: each is
// looked up by its text only then, and by its number from there on. What
// the maps hold is gathered first, on all threads, as the records' memory
// is read far apart; the bytes then follow one another.
class PlaceDataWriter {
 public:
  PlaceDataWriter(const RecordList& records, const MmdbOptions& options,
                  EnglishNames& english_names, mmdb::DataEncoder& data)
      : records_(records),
        options_(options),
        english_names_(english_names),
        data_(data),
        offsets_(records.place_count(), kNone) {
    key_offsets_.fill(kNone);
  }

  // Writes the data of each place of `places`, which holds each once, with
  // the position of one of its records, in order.
  void WriteAll(std::span<const PlaceRun> places) {
    GatherNames();
    const std::vector<PlaceFacts> facts = GatherFacts(places);
    // Each value's name and English name, and a place's map of some
    // hundred bytes.
    std::size_t values = 0;
    for (const std::vector<Name>& names : names_) values += names.size();
    data_.Reserve(places.size() * 128, 2 * values);
    // The names of a place a few places on are fetched meanwhile.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < places.size(); ++i) {
      if (i + kAhead < places.size()) {
        for (const Segment segment : kSegments) {
          __builtin_prefetch(&names_[Index(segment)]
                                    [facts[i + kAhead].values[Index(segment)]]);
        }
      }
      offsets_[places[i].place] = WritePlace(facts[i]);
    }
  }

  // The offset of each place's data, by place: the places written.
  std::vector<std::uint32_t> TakeOffsets() { return std::move(offsets_); }

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  static constexpr std::array<Segment, 3> kSegments = {
      Segment::kDistrict, Segment::kRegion, Segment::kCity};

  enum Key : std::uint8_t {
    kCity,
    kNames,
    kLanguage,
    kEnglish,
    kCountry,
    kIsoCode,
    kFederalDistrict,
    kLocation,
    kLatitude,
    kLongitude,
    kSubdivisions,
    kKeyCount,
  };

  // A value of a segment, as its names are written: its UTF-8 text and its
  // English name, and the offsets of their first copies.
  struct Name {
    std::string_view utf8;
    std::string_view english;
    std::uint32_t utf8_first = kNone;
    std::uint32_t english_first = kNone;
  };

  // What a place's map holds.
  struct PlaceFacts {
    std::array<std::uint32_t, 3> values;  // by segment
    std::array<bool, 3> named;            // by segment: a value not empty
    std::string_view country;             // in UTF-8
    std::optional<Location> location;
  };

  static std::size_t Index(Segment segment) {
    return static_cast<std::size_t>(segment) - 1;
  }

  // Each value's names, on all threads: its text in UTF-8 (a view into the
  // records, or the English names' copy where the file's code page is
  // another) and its English name.
  void GatherNames() {
    english_names_.WaitUntilMade();
    const bool utf8 = records_.code_page() == CodePage::kUtf8;
    for (const Segment segment : kSegments) {
      const std::vector<std::string_view>& values = records_.Values(segment);
      std::vector<Name>& names = names_[Index(segment)];
      names.resize(values.size());
      const unsigned parts = PartsFor(values.size(), 4096);
      InParallel(parts, [&](unsigned part) {
        const std::size_t end = PartBound(values.size(), parts, part + 1);
        for (std::size_t i = PartBound(values.size(), parts, part); i < end;
             ++i) {
          const auto value = static_cast<std::uint32_t>(i);
          names[i].utf8 =
              utf8 ? values[i] : english_names_.Utf8Of(segment, value);
          names[i].english = english_names_.Of(segment, value);
        }
      });
    }
  }

  // The facts of each of `places`, on all threads.
  std::vector<PlaceFacts> GatherFacts(std::span<const PlaceRun> places) {
    std::vector<PlaceFacts> facts(places.size());
    if (records_.code_page() != CodePage::kUtf8) {
      decoded_countries_.resize(places.size());
    }
    const unsigned parts = PartsFor(places.size(), 4096);
    InParallel(parts, [&](unsigned part) {
      const std::size_t end = PartBound(places.size(), parts, part + 1);
      for (std::size_t i = PartBound(places.size(), parts, part); i < end;
           ++i) {
        const auto& [run, place] = places[i];
        PlaceFacts& fact = facts[i];
        for (const Segment segment : kSegments) {
          const std::uint32_t value = records_.ValueOfPlace(segment, place);
          fact.values[Index(segment)] = value;
          fact.named[Index(segment)] =
              !names_[Index(segment)][value].utf8.empty();
        }
        fact.country = records_.CountryOfPlace(place);
        if (records_.code_page() != CodePage::kUtf8) {
          decoded_countries_[i] =
              DecodeToUtf8(fact.country, records_.code_page());
          fact.country = decoded_countries_[i];
        }
        fact.location = records_.LocationOfPlace(place);
      }
    });
    return facts;
  }

  std::string_view KeyText(Key key) const {
    static constexpr std::array<std::string_view, kKeyCount> kTexts = {
        "city",
        "names",
        "",
        "en",
        "country",
        "iso_code",
        "federal_district",
        "location",
        "latitude",
        "longitude",
        "subdivisions"};
    return key == kLanguage ? std::string_view(options_.language) : kTexts[key];
  }

  // A key of a map: written as a string the first time, then pointed to.
  void Put(Key key) {
    std::uint32_t& first = key_offsets_[key];
    if (first == kNone) {
      first = data_.SharedString(KeyText(key));
    } else {
      data_.Pointer(first);
    }
  }

  // `{"names": {LANGUAGE: name, "en": English}}` of value `value` of
  // `segment`, "en" alone when the language is English.
  void Names(Segment segment, std::uint32_t value) {
    data_.Map(1);
    NamesPair(segment, value);
  }
  // The pair `"names": {LANGUAGE: name, "en": English}` of Names, in a map
  // of the caller's.
  void NamesPair(Segment segment, std::uint32_t value) {
    Name& name = names_[Index(segment)][value];
    const bool english_only = options_.language == "en";
    Put(kNames);
    data_.Map(english_only ? 1 : 2);
    if (!english_only) {
      Put(kLanguage);
      SharedString(name.utf8, name.utf8_first);
    }
    Put(kEnglish);
    SharedString(name.english, name.english_first);
  }

  // `text`, whose first copy is at `first` once written.
  void SharedString(std::string_view text, std::uint32_t& first) {
    if (first == kNone) {
      first = data_.SharedString(text);
    } else {
      data_.StringAgain(text, first);
    }
  }

  // Writes the map of a place of `facts`; returns its offset.
  std::uint32_t WritePlace(const PlaceFacts& facts) {
    const std::uint32_t offset = data_.size();
    const auto [has_district, has_region, has_city] = facts.named;
    const std::string_view country = facts.country;
    const std::optional<Location>& location = facts.location;
    // A district that is a country is the country's names.
    const bool country_names = has_district && options_.districts_are_countries;
    const bool has_country = !country.empty() || country_names;
    data_.Map(static_cast<std::uint32_t>(has_city + has_country +
                                         (has_district && !country_names) +
                                         location.has_value() + has_region));
    if (has_city) {
      Put(kCity);
      Names(Segment::kCity, facts.values[Index(Segment::kCity)]);
    }
    if (has_country) {
      Put(kCountry);
      data_.Map(static_cast<std::uint32_t>(!country.empty() + country_names));
      if (!country.empty()) {
        Put(kIsoCode);
        data_.String(country);
      }
      if (country_names) {
        NamesPair(Segment::kDistrict, facts.values[Index(Segment::kDistrict)]);
      }
    }
    if (has_district && !country_names) {
      Put(kFederalDistrict);
      Names(Segment::kDistrict, facts.values[Index(Segment::kDistrict)]);
    }
    if (location) {
      Put(kLocation);
      data_.Map(2);
      Put(kLatitude);
      data_.Double(location->latitude);
      Put(kLongitude);
      data_.Double(location->longitude);
    }
    if (has_region) {
      Put(kSubdivisions);
      data_.Array(1);
      Names(Segment::kRegion, facts.values[Index(Segment::kRegion)]);
    }
    return offset;
  }

  const RecordList& records_;
  const MmdbOptions& options_;
  EnglishNames& english_names_;
  mmdb::DataEncoder& data_;
  std::vector<std::uint32_t> offsets_;  // by place
  std::array<std::uint32_t, kKeyCount> key_offsets_;
  std::array<std::vector<Name>, 3> names_;  // by segment, by value
  // Countries decoded from another code page, for the facts.
  std::vector<std::string> decoded_countries_;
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

// Each place of `place_runs` once, in the order of its first run, with the
// position of that run's record: the order in which their data is written.
// Found in parts at once, each part's places in the order it meets them,
// then the parts' lists joined.
std::vector<PlaceRun> PlacesInOrder(std::span<const PlaceRun> place_runs,
                                    std::size_t place_count) {
  const unsigned parts = PartsFor(place_runs.size(), std::size_t{1} << 16);
  std::vector<std::vector<PlaceRun>> met(parts);
  InParallel(parts, [&](unsigned part) {
    std::vector<bool> seen(place_count, false);
    const std::size_t end = PartBound(place_runs.size(), parts, part + 1);
    for (std::size_t i = PartBound(place_runs.size(), parts, part); i < end;
         ++i) {
      const std::uint32_t place = place_runs[i].place;
      if (!seen[place]) {
        seen[place] = true;
        met[part].push_back(place_runs[i]);
      }
    }
  });
  std::vector<bool> seen(place_count, false);
  std::vector<PlaceRun> in_order;
  for (const std::vector<PlaceRun>& part : met) {
    for (const PlaceRun& run : part) {
      if (!seen[run.place]) {
        seen[run.place] = true;
        in_order.push_back(run);
      }
    }
  }
  return in_order;
}

std::string Metadata(std::uint32_t node_count, int record_size,
                     const MmdbOptions& options, bool has_ipv6) {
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
  metadata.String(
      has_ipv6 ? "Places of IPv4 and IPv6 address ranges, from a kavrel "
                 "database"
               : "Places of IPv4 address ranges, from a kavrel database");
  metadata.String("ru");
  metadata.String(has_ipv6
                      ? "Места диапазонов адресов IPv4 и IPv6 из базы kavrel"
                      : "Места диапазонов адресов IPv4 из базы kavrel");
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

bool IsMmdbLanguage(std::string_view language) {
  const auto is_letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  return !language.empty() && language.size() <= 35 && is_letter(language[0]) &&
         std::all_of(language.begin(), language.end(), [&](char c) {
           return is_letter(c) || (c >= '0' && c <= '9') || c == '-';
         });
}

void CheckMmdbLanguage(std::string_view language) {
  if (!IsMmdbLanguage(language)) {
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
  // The IPv6 networks, by their places' numbers.
  UnfilledLargeVector<mmdb::Ipv6DataRun> ipv6_runs;
  {
    const UnfilledLargeVector<Ipv6PlaceRun> runs = Ipv6PlaceRuns(records);
    ipv6_runs.resize(runs.size());
    const unsigned parts = PartsFor(runs.size(), std::size_t{1} << 15);
    InParallel(parts, [&](unsigned part) {
      const std::size_t end = PartBound(runs.size(), parts, part + 1);
      for (std::size_t i = PartBound(runs.size(), parts, part); i < end; ++i) {
        ipv6_runs[i] = {runs[i].first, runs[i].last, runs[i].place};
      }
    });
  }
  // Each place once, those of IPv4 networks first.
  std::vector<PlaceRun> places =
      PlacesInOrder(place_runs, records.place_count());
  if (!ipv6_runs.empty()) {
    std::vector<bool> listed(records.place_count(), false);
    for (const PlaceRun& run : places) listed[run.place] = true;
    for (const mmdb::Ipv6DataRun& run : ipv6_runs) {
      if (!listed[run.data]) {
        listed[run.data] = true;
        places.push_back({RecordSpan{}, run.data});
      }
    }
  }
  // The tree is made of the runs by their places' numbers, on all threads,
  // while the places' data is written, each place's once, in the order of
  // the addresses; the tree's records then take each place's offset as
  // they are written out.
  std::future<std::pair<mmdb::DataEncoder, std::vector<std::uint32_t>>> data =
      std::async(std::launch::async, [&] {
        mmdb::DataEncoder encoder(/*share_strings=*/true);
        PlaceDataWriter writer(records, options, english_names, encoder);
        writer.WriteAll(places);
        return std::pair(std::move(encoder), writer.TakeOffsets());
      });
  std::optional<mmdb::SearchTree> tree;
  try {
    tree.emplace(PlaceNumberRuns(place_runs), options.tree_block_bits,
                 ipv6_runs);
  } catch (...) {
    data.wait();
    throw;
  }
  const auto [encoder, offsets] = data.get();
  const int record_size =
      tree->RecordSize(encoder.size(), options.min_record_size);
  tree->WriteTo(out, record_size, offsets);
  out.write(std::string(16, '\0').data(), 16);
  out.write(encoder.bytes().data(),
            static_cast<std::streamsize>(encoder.bytes().size()));
  out << kMetadataMarker
      << Metadata(tree->node_count(), record_size, options, !ipv6_runs.empty());
}

}  // namespace kavrel
