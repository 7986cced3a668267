#include "range_index/sources/mmdb_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "range_index/base/error.h"
#include "range_index/sources/open_database.h"
#include "range_index/sources/testing/hand_made_mmdb.h"
#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

using testing::TemporaryDirectory;
using testing::Texts;

// Writes a MaxMind DB file of `spec` (see write_mmdb.pl) with
// MaxMind::DB::Writer, which is not ours; returns its path.
std::string WriteWithPerl(const TemporaryDirectory& directory,
                          const std::string& name, const std::string& spec) {
  const std::string spec_path = directory.Write(name + ".json", spec);
  const std::string path = directory.path() + "/" + name;
  const std::string command = "perl " KAVREL_SOURCE_DIR
                              "/range_index/sources/testing/write_mmdb.pl '" +
                              spec_path + "' '" + path + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return path;
}

// The records of the file at `path` as "district:region:city:range
// country", and the IPv6 networks skipped.
struct Read {
  std::vector<std::string> records;
  // "district:region:city:first-last COUNTRY" of each IPv6 range, sorted.
  std::vector<std::string> ipv6;
};
Read ReadRecords(const std::string& path, std::string language) {
  OpenedDatabase opened = OpenDatabase(path, Collator("C"), CountryField::kKept,
                                       SourceOptions{std::move(language)});
  EXPECT_EQ(opened.format, SourceFormat::kMmdb);
  Read read{Texts(opened.records), {}};
  for (std::size_t i = 0; i < read.records.size(); ++i) {
    read.records[i] += " " + std::string(opened.records.CountryOf(i));
  }
  read.ipv6 = testing::Ipv6Texts(opened.records, /*with_country=*/true);
  return read;
}

// GeoIP2 City data: the names in each language given.
std::string City(const std::string& city, const std::string& region,
                 const std::string& country_names, const std::string& code) {
  return R"({"city": {"names": )" + city + R"(}, "subdivisions": [{"names": )" +
         region + R"(}], "country": {"iso_code": ")" + code +
         R"(", "names": )" + country_names + "}}";
}

const std::string kMoscow = City(R"({"en": "Moscow", "ru": "Москва"})",
                                 R"({"en": "Moscow", "ru": "Москва"})",
                                 R"({"en": "Russia", "ru": "Россия"})", "RU");
// No Russian names; the country's first is German.
const std::string kBerlin =
    City(R"({"en": "Berlin"})", R"({"en": "Land Berlin"})",
         R"({"de": "Deutschland", "fr": "Allemagne"})", "DE");

std::string Networks(bool ipv6) {
  std::string networks = R"(["0.0.0.0/32", )" + kMoscow + R"(],
    ["1.2.3.0/24", )" + kMoscow +
                         R"(],
    ["1.2.4.0/23", )" + kBerlin +
                         R"(],
    ["255.255.255.255/32", )" +
                         kBerlin + "]";
  if (ipv6) {
    networks += R"(, ["2001:db8::/32", )" + kBerlin + R"(],
      ["2a00:1450::/29", )" +
                kMoscow + "]";
  }
  return networks;
}

TEST(MmdbSourceTest, ReadsEachNetworkOfATreeOfEitherVersion) {
  const TemporaryDirectory directory;
  struct Case {
    const char* name;
    int ip_version;
    const char* language;
    std::vector<std::string> records;
    std::vector<std::string> ipv6;
  };
  const std::vector<std::string> russian = {
      "Deutschland:Land Berlin:Berlin:1.2.4.0-1.2.5.255 DE",
      "Deutschland:Land Berlin:Berlin:255.255.255.255-255.255.255.255 DE",
      "Россия:Москва:Москва:0.0.0.0-0.0.0.0 RU",
      "Россия:Москва:Москва:1.2.3.0-1.2.3.255 RU"};
  const std::vector<std::string> english = {
      "Deutschland:Land Berlin:Berlin:1.2.4.0-1.2.5.255 DE",
      "Deutschland:Land Berlin:Berlin:255.255.255.255-255.255.255.255 DE",
      "Russia:Moscow:Moscow:0.0.0.0-0.0.0.0 RU",
      "Russia:Moscow:Moscow:1.2.3.0-1.2.3.255 RU"};
  const std::vector<std::string> russian_ipv6 = {
      "Deutschland:Land Berlin:Berlin:2001:db8::-2001:db8:ffff:ffff:ffff:ffff:"
      "ffff:ffff DE",
      "Россия:Москва:Москва:2a00:1450::-2a00:1457:ffff:ffff:ffff:ffff:ffff:"
      "ffff RU"};
  const std::vector<std::string> english_ipv6 = {
      "Deutschland:Land Berlin:Berlin:2001:db8::-2001:db8:ffff:ffff:ffff:ffff:"
      "ffff:ffff DE",
      "Russia:Moscow:Moscow:2a00:1450::-2a00:1457:ffff:ffff:ffff:ffff:ffff:"
      "ffff RU"};
  for (const Case& c :
       std::vector<Case>{{"v6.mmdb", 6, "ru", russian, russian_ipv6},
                         {"v6.mmdb", 6, "en", english, english_ipv6},
                         {"v4.mmdb", 4, "ru", russian, {}}}) {
    SCOPED_TRACE(std::string(c.name) + " " + c.language);
    const bool ipv6 = c.ip_version == 6;
    const std::string path =
        WriteWithPerl(directory, c.name,
                      R"({"ip_version": )" + std::to_string(c.ip_version) +
                          R"(, "alias_ipv6_to_ipv4": )" + (ipv6 ? "1" : "0") +
                          R"(, "networks": [)" + Networks(ipv6) + "]}");
    const Read read = ReadRecords(path, c.language);
    EXPECT_EQ(read.records, c.records);
    // The IPv6 networks are read; the aliases of the IPv4 space
    // (::ffff:0:0/96 and 2002::/16) are no networks of their own.
    EXPECT_EQ(read.ipv6, ipv6 ? c.ipv6 : std::vector<std::string>());
  }
}

TEST(MmdbSourceTest, ALanguageIsFoundAsTheFileNamesIt) {
  // The files name Chinese "zh-CN" and Portuguese "pt-BR": a user of "zh" or
  // "pt" gets those, not English.
  const TemporaryDirectory directory;
  const std::string path = WriteWithPerl(directory, "languages.mmdb", R"json(
      {"ip_version": 4, "languages": ["en", "pt-BR", "zh-CN"],
       "networks": [["10.0.0.0/8", {"country": {"iso_code": "CN", "names":
         {"en": "China", "zh-CN": "中国", "pt-BR": "China (pt)"}}}]]})json");
  for (const auto& [language, record] :
       {std::pair{"zh", "中国:::10.0.0.0-10.255.255.255 CN"},
        std::pair{"zh-TW", "中国:::10.0.0.0-10.255.255.255 CN"},
        std::pair{"pt", "China (pt):::10.0.0.0-10.255.255.255 CN"},
        std::pair{"fi", "China:::10.0.0.0-10.255.255.255 CN"}}) {
    EXPECT_EQ(ReadRecords(path, language).records,
              std::vector<std::string>{record})
        << language;
  }
}

TEST(MmdbSourceTest, ReadsCountryOnlyFlatAndWholeSpaceLayouts) {
  const TemporaryDirectory directory;
  struct Case {
    const char* name;
    const char* spec;
    std::vector<std::string> records;
  };
  const std::vector<Case> cases = {
      {"country.mmdb",
       R"({"ip_version": 6, "alias_ipv6_to_ipv4": 1, "networks": [
           ["10.0.0.0/8", {"country": {"iso_code": "FR",
                           "names": {"en": "France", "ru": "Франция"}}}]]})",
       {"Франция:::10.0.0.0-10.255.255.255 FR"}},
      {"flat.mmdb",
       R"({"ip_version": 4, "flat": 1, "networks": [
           ["10.1.0.0/16", {"country_code": "NL", "state1": "North Holland",
                            "state2": "", "city": "Amsterdam"}]]})",
       {"NL:North Holland:Amsterdam:10.1.0.0-10.1.255.255 NL"}},
      // A network larger than the IPv4 space holds all of it.
      {"whole.mmdb",
       R"({"ip_version": 6, "networks": [
           ["::/1", {"country": {"iso_code": "ZZ",
                     "names": {"en": "Anywhere"}}}],
           ["8000::/1", {"country": {"iso_code": "YY",
                         "names": {"en": "Elsewhere"}}}]]})",
       {"Anywhere:::0.0.0.0-255.255.255.255 ZZ"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        ReadRecords(WriteWithPerl(directory, c.name, c.spec), "ru").records,
        c.records);
  }
}

// The data of a place: a map of one pair, "country": {"names": {"en": "X"}}.
const std::string& kCountryData = testing::kMmdbCountryData;

TEST(MmdbSourceTest, BrokenTreesAreErrorsThatSayWhat) {
  const TemporaryDirectory directory;
  const std::string& data = kCountryData;
  struct Case {
    const char* name;
    std::vector<std::array<std::uint32_t, 2>> nodes;
    int ip_version;
    const char* error;  // empty: read without one
  };
  // With n nodes, a record of n is empty and n + 16 points to the data.
  std::vector<Case> cases = {
      {"good", {{1, 2}, {18, 18}}, 4, ""},
      {"cycle", {{1, 3}, {2, 3}, {1, 19}}, 4, "deeper than 32 bits"},
      {"self loop", {{1, 3}, {1, 1}, {3, 3}}, 4, "deeper than 32 bits"},
      {"back to the root", {{1, 2}, {0, 18}}, 4, "points back to the root"},
      {"past the data", {{1, 2}, {18, 500}}, 4, "past the end of the data"},
  };
  // An IPv6 tree: 96 nodes down the zero bits, the IPv4 space's node of
  // two data records, and an IPv6 node on the right of the first.
  const auto ipv6_tree = [](std::array<std::uint32_t, 2> ipv6_node) {
    constexpr std::uint32_t kNodes = 98;
    std::vector<std::array<std::uint32_t, 2>> nodes;
    for (std::uint32_t i = 0; i < 96; ++i) {
      nodes.push_back({i + 1, i == 0 ? 97 : kNodes});
    }
    nodes.push_back({kNodes + 16, kNodes + 16});
    nodes.push_back(ipv6_node);
    return nodes;
  };
  cases.push_back({"IPv6", ipv6_tree({98, 98 + 16}), 6, ""});
  cases.push_back(
      {"cycle in IPv6", ipv6_tree({97, 98}), 6, "deeper than 128 bits"});
  cases.push_back(
      {"IPv6 past the data", ipv6_tree({98, 9000}), 6, "past the end"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = directory.Write(
        "broken.mmdb", testing::MmdbFile(c.nodes, data, c.ip_version));
    try {
      const SourceLines read =
          ReadMmdbSource(path, CountryField::kDropped, SourceOptions{"en"});
      EXPECT_STREQ(c.error, "");
      EXPECT_GT(read.lines.records.size(), 0u);
      // The IPv6 node's data record is a network of ::/1's upper half.
      EXPECT_EQ(read.lines.ipv6_records.size(), c.ip_version == 6 ? 1u : 0u);
    } catch (const Error& error) {
      const std::string message = error.what();
      EXPECT_NE(std::string(c.error), "") << message;
      EXPECT_NE(message.find(c.error), std::string::npos) << message;
      EXPECT_NE(message.find("as a MaxMind DB file"), std::string::npos);
    }
  }
}

TEST(MmdbSourceTest, TruncatedOrAlteredFilesGiveErrorsOrRecordsNeverACrash) {
  const TemporaryDirectory directory;
  const std::string good = testing::ReadFile(WriteWithPerl(
      directory, "good.mmdb",
      R"({"ip_version": 6, "alias_ipv6_to_ipv4": 1, "networks": [)" +
          Networks(true) + "]}"));
  ASSERT_GT(good.size(), 100u);
  const std::size_t marker = good.rfind("\xAB\xCD\xEFMaxMind.com");
  ASSERT_NE(marker, std::string::npos);
  // Cut before the metadata's end: the file is no MaxMind DB file whole.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{7}, good.size() / 2, marker, marker + 20,
        good.size() - 1}) {
    SCOPED_TRACE("cut to " + std::to_string(size));
    const std::string path = directory.Write("cut.mmdb", good.substr(0, size));
    try {
      ReadMmdbSource(path, CountryField::kKept, SourceOptions{"en"});
      ADD_FAILURE() << "read";
    } catch (const Error& error) {
      EXPECT_NE(std::string(error.what()).find("as a MaxMind DB file"),
                std::string::npos);
    }
  }
  // Every byte altered in turn: read or refused, and never more records
  // than the file's size allows.
  for (std::size_t at = 0; at < good.size(); ++at) {
    std::string altered = good;
    altered[at] = static_cast<char>(altered[at] ^ 0x5A);
    const std::string path = directory.Write("altered.mmdb", altered);
    try {
      ReadMmdbSource(path, CountryField::kKeptWithLocation,
                     SourceOptions{"ru"});
    } catch (const Error&) {
    }
  }
}

// The mappings of this process: a copy of a file left mapped shows as one
// more (the copy is anonymous memory, which the kernel may not name). Not
// counted under AddressSanitizer, which maps memory of its own as it goes.
int MappingCount() {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) ++count;
  return count;
}

// The message of the error that reading `path` raises; empty when it reads.
std::string ReadError(const std::string& path) {
  try {
    ReadMmdbSource(path, CountryField::kKeptWithLocation, SourceOptions{"en"});
  } catch (const Error& error) {
    return error.what();
  }
  return {};
}

// The data of a place whose map holds `key`: `value` before "country", which
// a lookup of "city" or "country" passes over.
std::string DataWith(std::string_view key, std::string_view value) {
  return "\xE2" + std::string(1, static_cast<char>(0x40 | key.size())) +
         std::string(key) + std::string(value) + kCountryData.substr(1);
}

TEST(MmdbSourceTest, CraftedFilesAreRefusedNeverACrashOrAHang) {
  const TemporaryDirectory directory;
  // Arrays nested this deep overflow a stack as they are skipped by
  // recursion.
  std::string deep_arrays;
  for (int i = 0; i < 400'000; ++i) deep_arrays += std::string("\x01\x04", 2);
  deep_arrays += "\x40";
  // 32 nodes, each with both records leading to the next: 2^32 ways down,
  // each to a dead end.
  std::vector<std::array<std::uint32_t, 2>> dead_ends;
  for (std::uint32_t i = 0; i < 32; ++i) dead_ends.push_back({i + 1, i + 1});
  // An IPv6 tree whose IPv6 side is a chain of 127 nodes, each with both
  // records leading to the next: 2^127 networks, which a count of 64 bits
  // took for a few.
  constexpr std::uint32_t kChained = 224;
  std::vector<std::array<std::uint32_t, 2>> wide_ipv6;
  for (std::uint32_t i = 0; i < 96; ++i) {
    wide_ipv6.push_back({i + 1, i == 0 ? 97 : kChained});
  }
  wide_ipv6.push_back({kChained + 16, kChained + 16});  // the IPv4 space
  for (std::uint32_t i = 97; i < kChained; ++i) {
    wide_ipv6.push_back(
        i + 1 < kChained
            ? std::array<std::uint32_t, 2>{i + 1, i + 1}
            : std::array<std::uint32_t, 2>{kChained + 16, kChained + 16});
  }
  struct Case {
    const char* name;
    std::string file;
    const char* error;
  };
  using namespace std::string_literals;
  const std::vector<Case> cases = {
      {"2^127 IPv6 networks", testing::MmdbFile(wide_ipv6, kCountryData, 6),
       "its tree holds more networks than memory allows"},
      {"arrays 400,000 deep under a key passed over",
       testing::MmdbFile({{17, 17}}, DataWith("skip", deep_arrays), 4),
       "the data at offset 0: the value at offset 68 nests maps and arrays "
       "deeper than 32"},
      {"a tree of dead ends", testing::MmdbFile(dead_ends, kCountryData, 4),
       "its tree leads to more dead ends than networks"},
      // The city's value is a pointer to itself (at offset 6).
      {"a pointer cycle as the city",
       testing::MmdbFile({{17, 17}},
                         "\xE1\x44"
                         "city\x20\x06"s,
                         4),
       "a pointer at offset 6 leads to another pointer"},
      {"an end marker as the country's name",
       testing::MmdbFile(
           {{17, 17}},
           kCountryData.substr(0, kCountryData.size() - 2) + "\x00\x06"s, 4),
       "is of type 13, which data may not hold"},
      {"a data cache container as a value passed over",
       testing::MmdbFile({{17, 17}}, DataWith("skip", "\x00\x05"s), 4),
       "is of type 12"},
      {"a separator of other bytes",
       testing::MmdbFile({{17, 17}}, kCountryData, 4,
                         std::string(15, '\0') + "x"),
       "the 16 bytes between its tree and its data are not all zero"},
  };
  // Read twice: the first time starts what every read keeps (the threads,
  // their memory), and the second must leave nothing more mapped, however
  // early each file was refused.
  [[maybe_unused]] int mappings_after_first = 0;
  for (int time = 1; time <= 2; ++time) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string path = directory.Write("crafted.mmdb", c.file);
      const std::string message = ReadError(path);
      EXPECT_NE(message.find("as a MaxMind DB file: "), std::string::npos)
          << message;
      EXPECT_NE(message.find(c.error), std::string::npos) << message;
    }
    if (time == 1) mappings_after_first = MappingCount();
  }
#if !defined(KAVREL_ADDRESS_SANITIZER)
  EXPECT_EQ(MappingCount(), mappings_after_first);
#endif
}

// An IPv6 tree whose way down to the IPv4 space has a network beside each
// of its 96 nodes: 96 IPv6 networks and the IPv4 space's two. Read within
// a bound of networks that holds them, and refused by one that does not,
// however few below the walk's steps of counting they are.
TEST(MmdbSourceTest, IPv6NetworksBeyondTheBoundAreRefused) {
  const TemporaryDirectory directory;
  constexpr std::uint32_t kNodes = 97;
  constexpr std::uint32_t kData = kNodes + 16;
  std::vector<std::array<std::uint32_t, 2>> nodes;
  for (std::uint32_t i = 0; i < 96; ++i) nodes.push_back({i + 1, kData});
  nodes.push_back({kData, kData});
  const std::string path =
      directory.Write("beside.mmdb", testing::MmdbFile(nodes, kCountryData, 6));
  // Each IPv6 network is counted twice against the bound.
  SourceOptions options{"en"};
  options.most_networks = 2 * 96 + 2;
  const SourceLines read =
      ReadMmdbSource(path, CountryField::kKeptWithLocation, options);
  EXPECT_EQ(read.lines.ipv6_records.size(), 96u);
  EXPECT_EQ(read.lines.records.size(), 2u);
  options.most_networks = 2 * 95;
  try {
    ReadMmdbSource(path, CountryField::kKeptWithLocation, options);
    ADD_FAILURE() << "read beyond the bound";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what())
                  .find("its tree holds more networks than memory allows"),
              std::string::npos)
        << error.what();
  }
}

TEST(MmdbSourceTest, MetadataOfLanguagesThatAreNoStringsIsAnError) {
  // libmaxminddb leaks what it read of the languages when it refuses them:
  // the sanitizers' runs suppress that leak of the library's, and only it.
  const TemporaryDirectory directory;
  std::string file = testing::MmdbFile({{1, 2}, {18, 18}}, kCountryData, 4);
  file.resize(file.rfind("\xAB\xCD\xEFMaxMind.com"));
  // languages: [1, 2], as uint16 numbers.
  file += testing::MmdbMetadata(2, 24, 4,
                                std::string("\x02\x04\xA1\x01\xA1\x02", 6));
  const std::string message =
      ReadError(directory.Write("languages.mmdb", file));
  EXPECT_NE(message.find("as a MaxMind DB file: "), std::string::npos)
      << message;
}

TEST(MmdbSourceTest, ADataOffsetNearTheEndOfA4GiBSectionIsInBounds) {
  // One node of 32-bit records whose networks take the data at offset
  // 4294967240, 31 bytes before the end of a data section of 4294967271
  // bytes. libmaxminddb takes the section's size from the file's size cut to
  // 32 bits: a file of 2^32 bytes more than that, sparse, holding 16 KiB.
  const TemporaryDirectory directory;
  constexpr std::uint64_t kDataSize = 4294967271;
  constexpr std::uint64_t kFileSize = (std::uint64_t{1} << 32) + 24 + kDataSize;
  constexpr std::uint32_t kRecord = 1 + 16 + 4294967240u;
  std::string tree;
  for (int i = 0; i < 2; ++i) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      tree += static_cast<char>(kRecord >> shift);
    }
  }
  tree += std::string(16, '\0');
  const std::string metadata = testing::MmdbMetadata(1, 32, 4);
  const std::string path = directory.Write("sparse.mmdb", tree);
  {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(
        fseeko(file, static_cast<off_t>(kFileSize - metadata.size()), SEEK_SET),
        0);
    ASSERT_EQ(std::fwrite(metadata.data(), 1, metadata.size(), file),
              metadata.size());
    std::fclose(file);
  }
  // The bytes there are the metadata's: a value of no place, or one that
  // does not decode.
  try {
    const SourceLines source =
        ReadMmdbSource(path, CountryField::kDropped, SourceOptions{"en"});
    EXPECT_EQ(source.lines.records.size(), 2u);
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find("the data at offset 4294967240"),
              std::string::npos)
        << error.what();
  }
}

// A tree of 65,535 nodes down 16 bits whose last level leads to the data of
// each /16 (or, with `right_empty`, of the lower half's only).
std::string FullTree(bool right_empty) {
  constexpr std::uint32_t kNodes = (1u << 16) - 1;
  std::vector<std::array<std::uint32_t, 2>> nodes(kNodes);
  for (std::uint32_t i = 0; i < kNodes; ++i) {
    if (i < (1u << 15) - 1) {
      nodes[i] = {2 * i + 1, 2 * i + 2};
    } else {
      const bool empty = right_empty && i >= (1u << 15) - 1 + (1u << 14);
      nodes[i].fill(empty ? kNodes : kNodes + 16);
    }
  }
  return testing::MmdbFile(nodes, kCountryData, 4);
}

TEST(MmdbSourceTest, AFileChangedOrCutShortWhileItIsReadGivesRecordsOrAnError) {
  // Another process rewrites the file in place, or cuts it short and puts
  // it back, again and again while it is read: each read gives records or
  // an error, and never a crash (SIGBUS, or records written past those the
  // first walk counted). A write that the file's times do not show (one
  // within a clock tick) can mix the two forms' leaves, so a read gives the
  // /16s of the half form at least and of the whole one at most.
  const TemporaryDirectory directory;
  const std::string whole = FullTree(false);
  const std::string half = FullTree(true);
  const std::string path = directory.Write("changing.mmdb", whole);
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut short" : "rewritten");
    std::atomic<bool> done{false};
    std::thread changer([&] {
      const int file = ::open(path.c_str(), O_WRONLY);
      for (int round = 0; !done; ++round) {
        const std::string& form = round % 2 == 0 ? half : whole;
        if (cut) {
          EXPECT_EQ(::ftruncate(file, round % 2 == 0 ? 100 : 0), 0);
        }
        EXPECT_EQ(::pwrite(file, form.data(), form.size(), 0),
                  static_cast<ssize_t>(form.size()));
      }
      ::close(file);
    });
    for (int read = 0; read < 40; ++read) {
      try {
        const SourceLines source =
            ReadMmdbSource(path, CountryField::kDropped, SourceOptions{"en"});
        const std::size_t count = source.lines.records.size();
        EXPECT_GE(count, 32768u);
        EXPECT_LE(count, 65536u);
      } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("as a MaxMind DB file"),
                  std::string::npos)
            << error.what();
      }
    }
    done = true;
    changer.join();
  }
}

}  // namespace
}  // namespace kavrel
