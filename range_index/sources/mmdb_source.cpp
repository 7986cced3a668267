#include "range_index/sources/mmdb_source.h"

#include <maxminddb.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "range_index/base/error.h"
#include "range_index/sources/place_records.h"

namespace kavrel {
namespace {

// An IPv4 address a.b.c.d is ::a.b.c.d in an IPv6 tree: under 96 zero bits.
constexpr int kIpv4Depth = 96;
constexpr int kIpv6Bits = 128;
constexpr int kIpv4Bits = 32;

// A walk of a tree must not make more records than this many bytes of them
// (nor, for a small file, than 256 MiB): a file of a few subtrees shared
// again and again would otherwise stand for billions of networks.
constexpr std::uint64_t kRecordBytesPerFileByte = 16;
constexpr std::uint64_t kLeastRecordBytes = std::uint64_t{256} << 20;

class MmdbReader {
 public:
  MmdbReader(const std::filesystem::path& path, CountryField country,
             const SourceOptions& options)
      : path_(std::filesystem::absolute(path).string()),
        language_(NamesLanguage(options)),
        records_(country) {
    const int status = MMDB_open(path.c_str(), MMDB_MODE_MMAP, &db_);
    if (status != MMDB_SUCCESS) Fail(MMDB_strerror(status));
    opened_ = true;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    max_networks_ = std::max(kLeastRecordBytes,
                             (error ? 0 : size) * kRecordBytesPerFileByte) /
                    sizeof(RawRecord);
  }
  ~MmdbReader() {
    if (opened_) MMDB_close(&db_);
  }
  MmdbReader(const MmdbReader&) = delete;
  MmdbReader& operator=(const MmdbReader&) = delete;

  SourceLines Read() {
    SourceLines source;
    // A tree of n nodes has n + 1 leaves, unless it shares subtrees; most
    // leaves of a city database are networks.
    records_.Reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
        db_.metadata.node_count + std::uint64_t{1}, max_networks_)));
    if (db_.metadata.ip_version == 4) {
      WalkIpv4(0);
    } else if (db_.metadata.ip_version == 6) {
      ReadIpv6Tree(source.skipped_ipv6);
    } else {
      Fail("its metadata gives IP version " +
           std::to_string(db_.metadata.ip_version));
    }
    source.lines = records_.Finish();
    return source;
  }

 private:
  // A record of a node: what it leads to.
  struct Record {
    std::uint64_t value;
    std::uint8_t type;
    MMDB_entry_s entry;
  };

  [[noreturn]] void Fail(const std::string& what) const {
    RaiseError("Cannot read \"" + path_ + "\" as a MaxMind DB file: " + what);
  }

  std::array<Record, 2> ReadNode(std::uint64_t node) const {
    MMDB_search_node_s read{};
    const int status =
        node > UINT32_MAX
            ? MMDB_INVALID_NODE_NUMBER_ERROR
            : MMDB_read_node(&db_, static_cast<std::uint32_t>(node), &read);
    if (status != MMDB_SUCCESS) {
      Fail("node " + std::to_string(node) + ": " + MMDB_strerror(status));
    }
    const std::array<Record, 2> records = {
        Record{read.left_record, read.left_record_type, read.left_record_entry},
        Record{read.right_record, read.right_record_type,
               read.right_record_entry}};
    for (const Record& record : records) {
      if (record.type == MMDB_RECORD_TYPE_INVALID) {
        Fail("node " + std::to_string(node) +
             " points back to the root or past the end of the data section");
      }
    }
    return records;
  }

  // Goes down the 96 zero bits to the IPv4 space, counting the IPv6
  // networks beside the way, then reads the IPv4 space.
  void ReadIpv6Tree(std::uint64_t& skipped) {
    std::vector<Record> beside;
    std::uint64_t node = 0;
    std::optional<Record> ipv4;
    for (int depth = 0; depth < kIpv4Depth; ++depth) {
      const std::array<Record, 2> records = ReadNode(node);
      beside.push_back(records[1]);
      if (records[0].type != MMDB_RECORD_TYPE_SEARCH_NODE ||
          depth + 1 == kIpv4Depth) {
        ipv4 = records[0];
        break;
      }
      node = records[0].value;
    }
    const bool ipv4_is_a_node =
        ipv4->type == MMDB_RECORD_TYPE_SEARCH_NODE && beside.size() == 96;
    if (ipv4_is_a_node) {
      WalkIpv4(ipv4->value);
    } else if (ipv4->type == MMDB_RECORD_TYPE_DATA) {
      // A network larger than the IPv4 space holds all of it.
      AddNetwork(AddressRange{0, UINT32_MAX}, ipv4->entry);
    }
    // The IPv6 networks: those under the records beside the way, but for
    // the aliases of the IPv4 space.
    const std::uint64_t ipv4_node = ipv4_is_a_node ? ipv4->value : UINT64_MAX;
    std::vector<std::uint64_t> counts;
    for (std::size_t depth = 0; depth < beside.size(); ++depth) {
      skipped += Ipv6Networks(beside[depth], static_cast<int>(depth) + 1,
                              ipv4_node, counts);
    }
  }

  // The networks under `record`, `depth` bits down an IPv6 tree, each
  // node's counted once (`counts`, by node: 0 not yet, 1 being counted,
  // else the count plus 2).
  std::uint64_t Ipv6Networks(const Record& record, int depth,
                             std::uint64_t ipv4_node,
                             std::vector<std::uint64_t>& counts) {
    if (record.type == MMDB_RECORD_TYPE_DATA) return 1;
    if (record.type != MMDB_RECORD_TYPE_SEARCH_NODE) return 0;
    if (record.value == ipv4_node) return 0;  // an alias
    if (depth >= kIpv6Bits) Fail("its tree is deeper than 128 bits");
    if (counts.empty()) counts.assign(db_.metadata.node_count, 0);
    std::uint64_t& count = counts[record.value];
    if (count == 1) Fail("its tree has a cycle");
    if (count > 1) return count - 2;
    count = 1;
    std::uint64_t networks = 0;
    for (const Record& child : ReadNode(record.value)) {
      networks += Ipv6Networks(child, depth + 1, ipv4_node, counts);
    }
    // counts may have grown meanwhile: not `count`.
    counts[record.value] = networks + 2;
    return networks;
  }

  // Makes a record of each network of the IPv4 space under `root`, in
  // address order.
  void WalkIpv4(std::uint64_t root) {
    // What waits on the way down: a node to read, or the data of a network.
    struct Pending {
      Record record;
      int depth;  // of the record's network, in bits
      std::uint32_t first;
    };
    std::vector<Pending> pending = {
        {Record{root, MMDB_RECORD_TYPE_SEARCH_NODE, {}}, 0, 0}};
    while (!pending.empty()) {
      const Pending at = pending.back();
      pending.pop_back();
      const int bits_below = kIpv4Bits - at.depth;
      if (at.record.type == MMDB_RECORD_TYPE_DATA) {
        const std::uint64_t size = std::uint64_t{1} << bits_below;
        AddNetwork(AddressRange{at.first, static_cast<std::uint32_t>(at.first +
                                                                     size - 1)},
                   at.record.entry);
        continue;
      }
      if (bits_below == 0) Fail("its IPv4 tree is deeper than 32 bits");
      const std::array<Record, 2> records = ReadNode(at.record.value);
      // The right one first onto the stack, so that the left comes off
      // first.
      for (int side = 1; side >= 0; --side) {
        if (records[side].type == MMDB_RECORD_TYPE_EMPTY) continue;
        const std::uint32_t first =
            at.first |
            static_cast<std::uint32_t>(
                std::uint64_t{static_cast<unsigned>(side)} << (bits_below - 1));
        pending.push_back({records[side], at.depth + 1, first});
      }
    }
  }

  // Adds the record of a network whose data is at `entry`.
  void AddNetwork(AddressRange range, const MMDB_entry_s& entry) {
    if (records_.record_count() >= max_networks_) {
      Fail("its tree holds more networks than memory allows");
    }
    if (entry.offset != last_offset_ || records_.record_count() == 0) {
      last_offset_ = entry.offset;
      const auto [it, added] = place_of_offset_.try_emplace(entry.offset, 0);
      if (added) it->second = PlaceOf(entry);
      last_place_ = it->second;
    }
    records_.Add(range, last_place_);
  }

  // The value at `path` (ending in nullptr) of the data at `entry`: nullopt
  // when the data has none there, or data of another shape.
  std::optional<MMDB_entry_data_s> ValueAt(const MMDB_entry_s& entry,
                                           const char* const* path) const {
    MMDB_entry_s start = entry;
    MMDB_entry_data_s data{};
    const int status = MMDB_aget_value(&start, &data, path);
    if (status == MMDB_LOOKUP_PATH_DOES_NOT_MATCH_DATA_ERROR ||
        status == MMDB_INVALID_LOOKUP_PATH_ERROR) {
      return std::nullopt;
    }
    if (status != MMDB_SUCCESS) {
      Fail("the data at offset " + std::to_string(entry.offset) + ": " +
           MMDB_strerror(status));
    }
    if (!data.has_data) return std::nullopt;
    return data;
  }

  static std::string_view Text(const std::optional<MMDB_entry_data_s>& data) {
    if (!data || data->type != MMDB_DATA_TYPE_UTF8_STRING) return {};
    return std::string_view(data->utf8_string, data->data_size);
  }

  // The name in the map under `path` (two keys, or three with an index):
  // in the language, else in English, else the map's first.
  std::string_view NameAt(const MMDB_entry_s& entry,
                          std::initializer_list<const char*> keys) const {
    std::array<const char*, 5> path{};
    std::copy(keys.begin(), keys.end(), path.begin());
    const std::size_t language_at = keys.size();
    for (const char* language : {language_.c_str(), "en"}) {
      path[language_at] = language;
      const std::string_view name = Text(ValueAt(entry, path.data()));
      if (!name.empty()) return name;
    }
    path[language_at] = nullptr;
    const std::optional<MMDB_entry_data_s> names = ValueAt(entry, path.data());
    if (!names || names->type != MMDB_DATA_TYPE_MAP || names->data_size == 0) {
      return {};
    }
    MMDB_entry_s map{&db_, names->offset};
    MMDB_entry_data_list_s* list = nullptr;
    const int status = MMDB_get_entry_data_list(&map, &list);
    std::string_view name;
    if (status == MMDB_SUCCESS && list != nullptr && list->next != nullptr &&
        list->next->next != nullptr) {
      const MMDB_entry_data_s& value = list->next->next->entry_data;
      if (value.type == MMDB_DATA_TYPE_UTF8_STRING) {
        name = std::string_view(value.utf8_string, value.data_size);
      }
    }
    MMDB_free_entry_data_list(list);
    if (status != MMDB_SUCCESS) {
      Fail("the data at offset " + std::to_string(names->offset) + ": " +
           MMDB_strerror(status));
    }
    return name;
  }

  // The number of the place of the data at `entry`.
  std::uint32_t PlaceOf(const MMDB_entry_s& entry) {
    SourcePlace place;
    static constexpr std::array<const char*, 2> kCity = {"city", nullptr};
    const std::optional<MMDB_entry_data_s> city = ValueAt(entry, kCity.data());
    if (city && city->type == MMDB_DATA_TYPE_UTF8_STRING) {
      // The flat layout.
      static constexpr std::array<const char*, 2> kCountry = {"country_code",
                                                              nullptr};
      static constexpr std::array<const char*, 2> kState = {"state1", nullptr};
      place.city = Text(city);
      place.district = Text(ValueAt(entry, kCountry.data()));
      place.region = Text(ValueAt(entry, kState.data()));
      place.country = place.district;
    } else {
      static constexpr std::array<const char*, 3> kIsoCode = {
          "country", "iso_code", nullptr};
      place.city = NameAt(entry, {"city", "names"});
      place.region = NameAt(entry, {"subdivisions", "0", "names"});
      place.district = NameAt(entry, {"federal_district", "names"});
      if (place.district.empty()) {
        place.district = NameAt(entry, {"country", "names"});
      }
      place.country = Text(ValueAt(entry, kIsoCode.data()));
    }
    const std::uint32_t number = records_.Place(place);
    static constexpr std::array<const char*, 3> kLatitude = {
        "location", "latitude", nullptr};
    static constexpr std::array<const char*, 3> kLongitude = {
        "location", "longitude", nullptr};
    const auto degrees = [](const std::optional<MMDB_entry_data_s>& data)
        -> std::optional<double> {
      if (!data) return std::nullopt;
      if (data->type == MMDB_DATA_TYPE_DOUBLE) return data->double_value;
      if (data->type == MMDB_DATA_TYPE_FLOAT) return data->float_value;
      return std::nullopt;
    };
    const std::optional<double> latitude =
        degrees(ValueAt(entry, kLatitude.data()));
    const std::optional<double> longitude =
        degrees(ValueAt(entry, kLongitude.data()));
    if (latitude && longitude) {
      records_.AddLocation(number, *latitude, *longitude);
    }
    return number;
  }

  std::unordered_map<std::uint32_t, std::uint32_t> place_of_offset_;
  std::uint32_t last_offset_ = 0;
  std::uint32_t last_place_ = 0;
  std::string path_;
  std::string language_;
  PlaceRecords records_;
  MMDB_s db_{};
  bool opened_ = false;
  std::uint64_t max_networks_ = 0;
};

}  // namespace

SourceLines ReadMmdbSource(const std::filesystem::path& path,
                           CountryField country, const SourceOptions& options) {
  return MmdbReader(path, country, options).Read();
}

}  // namespace kavrel
