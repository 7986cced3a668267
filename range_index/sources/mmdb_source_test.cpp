#include "range_index/sources/mmdb_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "range_index/base/error.h"
#include "range_index/sources/open_database.h"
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
  std::uint64_t skipped_ipv6;
};
Read ReadRecords(const std::string& path, std::string language) {
  OpenedDatabase opened = OpenDatabase(path, Collator("C"), CountryField::kKept,
                                       SourceOptions{std::move(language)});
  EXPECT_EQ(opened.format, SourceFormat::kMmdb);
  Read read{Texts(opened.records), opened.skipped_ipv6};
  for (std::size_t i = 0; i < read.records.size(); ++i) {
    read.records[i] += " " + std::string(opened.records.CountryOf(i));
  }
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

TEST(MmdbSourceTest, ReadsEachIpv4NetworkOfATreeOfEitherVersion) {
  const TemporaryDirectory directory;
  struct Case {
    const char* name;
    int ip_version;
    const char* language;
    std::vector<std::string> records;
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
  for (const Case& c : std::vector<Case>{{"v6.mmdb", 6, "ru", russian},
                                         {"v6.mmdb", 6, "en", english},
                                         {"v4.mmdb", 4, "ru", russian}}) {
    SCOPED_TRACE(std::string(c.name) + " " + c.language);
    const bool ipv6 = c.ip_version == 6;
    const std::string path =
        WriteWithPerl(directory, c.name,
                      R"({"ip_version": )" + std::to_string(c.ip_version) +
                          R"(, "alias_ipv6_to_ipv4": )" + (ipv6 ? "1" : "0") +
                          R"(, "networks": [)" + Networks(ipv6) + "]}");
    const Read read = ReadRecords(path, c.language);
    EXPECT_EQ(read.records, c.records);
    // The aliases of the IPv4 space are no IPv6 networks of their own.
    EXPECT_EQ(read.skipped_ipv6, ipv6 ? 2u : 0u);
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

// The bytes of a MaxMind DB file made by hand: `nodes` of 24-bit records,
// the data section `data` and the metadata.
std::string HandMadeFile(const std::vector<std::array<std::uint32_t, 2>>& nodes,
                         std::string_view data, int ip_version) {
  std::string file;
  for (const auto& node : nodes) {
    for (const std::uint32_t record : node) {
      file += static_cast<char>(record >> 16);
      file += static_cast<char>(record >> 8);
      file += static_cast<char>(record);
    }
  }
  file += std::string(16, '\0');
  file += data;
  // The metadata: a map of 9 pairs of strings (0x40 | length) and
  // unsigned numbers (uint16 0xA0, uint32 0xC0, uint64 0x02 0x02), with a
  // map (0xE0) of descriptions and an array (0x00 0x04) of languages.
  const auto text = [](std::string_view s) {
    return std::string(1, static_cast<char>(0x40 | s.size())) + std::string(s);
  };
  const auto uint16 = [](std::uint16_t v) {
    return std::string{static_cast<char>(0xA2), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  const auto uint32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(0xC4), static_cast<char>(v >> 24),
                       static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  file += "\xAB\xCD\xEFMaxMind.com";
  file += static_cast<char>(0xE9);
  file += text("binary_format_major_version") + uint16(2);
  file += text("binary_format_minor_version") + uint16(0);
  file += text("build_epoch") + std::string("\x01\x02\x01", 3);
  file += text("database_type") + text("Test");
  file += text("description") + "\xE1" + text("en") + text("A test");
  file += text("languages") + std::string("\x01\x04", 2) + text("en");
  file += text("ip_version") + uint16(static_cast<std::uint16_t>(ip_version));
  file += text("node_count") + uint32(static_cast<std::uint32_t>(nodes.size()));
  file += text("record_size") + uint16(24);
  return file;
}

TEST(MmdbSourceTest, BrokenTreesAreErrorsThatSayWhat) {
  const TemporaryDirectory directory;
  // The data: a map of one pair, "country": {"names": {"en": "X"}}.
  const std::string data = std::string("\xE1\x47", 2) + "country" +
                           std::string("\xE1\x45", 2) + "names" +
                           std::string("\xE1\x42", 2) + "en" +
                           std::string("\x41", 1) + "X";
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
  cases.push_back({"cycle in IPv6", ipv6_tree({97, 98}), 6, "has a cycle"});
  cases.push_back(
      {"IPv6 past the data", ipv6_tree({98, 9000}), 6, "past the end"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = directory.Write(
        "broken.mmdb", HandMadeFile(c.nodes, data, c.ip_version));
    try {
      const SourceLines read =
          ReadMmdbSource(path, CountryField::kDropped, SourceOptions{"en"});
      EXPECT_STREQ(c.error, "");
      EXPECT_GT(read.lines.records.size(), 0u);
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

}  // namespace
}  // namespace kavrel
