// The MaxMind DB export read back with libmaxminddb: its metadata, and every
// lookup against the core's answer for one address (BestRecord).
#include "range_export/mmdb/mmdb_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "range_export/mmdb/data_encoder.h"
#include "range_export/mmdb/mmdb_reading.h"
#include "range_export/mmdb/search_tree.h"
#include "range_export/whole_file.h"
#include "range_index/addresses/address_text.h"
#include "range_index/base/error.h"
#include "range_index/coverage/address_lookup.h"
#include "range_index/coverage/ipv6_lookup.h"
#include "range_index/sources/open_database.h"
#include "range_index/testing/test_support.h"
#include "range_index/text/code_page.h"

namespace kavrel {
namespace {

using testing::Line;
using testing::ToCp1251;

// A database line with a country of its own.
std::string LineIn(std::string_view country, std::string_view range,
                   std::string_view city, std::string_view region,
                   std::string_view district) {
  std::string line = "1\t2\t";
  line.append(range).append("\t").append(country).append("\t");
  return line.append(city).append("\t").append(region).append("\t").append(
             district) +
         "\r\n";
}

std::string Range(std::uint32_t first, std::uint32_t last) {
  return FormatAddress(first) + " - " + FormatAddress(last);
}

class MmdbFileTest : public ::testing::Test {
 protected:
  // The records of `bytes`, with their countries and locations.
  static RecordList Records(std::string_view bytes) {
    return ParseRecordList(bytes, Collator("C"),
                           CountryField::kKeptWithLocation);
  }

  // The export of `records`, written to a file; returns its path.
  std::string Export(const RecordList& records, MmdbOptions options = {}) {
    std::ostringstream bytes;
    WriteMmdb(records, BestRecordSpans(records), options, bytes);
    return directory_.Write("export" + std::to_string(++files_) + ".mmdb",
                            bytes.str());
  }

  // Checks the file's answer for each of `addresses`, as IPv4, as IPv4
  // mapped into IPv6, as IPv4-compatible IPv6 and as a 6to4 address
  // (2002:aabb:ccdd::, any last 80 bits), against BestRecord.
  static void ExpectRuleA(const RecordList& records, const std::string& path,
                          const std::vector<std::uint32_t>& addresses) {
    const mmdb::Reader reader(path);
    const AddressLookup lookup(records);
    const BestRecord best(lookup, records);
    for (const std::uint32_t address : addresses) {
      std::optional<mmdb::FoundPlace> expected;
      if (const std::optional<std::uint32_t> position = best.Find(address)) {
        expected = mmdb::PlaceOfRecord(records, *position);
      }
      const std::string text = FormatAddress(address);
      ASSERT_EQ(reader.Find(address), expected) << text;
      ASSERT_EQ(reader.Find(text), expected) << text;
      ASSERT_EQ(reader.Find("::ffff:" + text), expected) << text;
      ASSERT_EQ(reader.Find("::" + text), expected) << text;
      char six_to_four[40];
      std::snprintf(six_to_four, sizeof six_to_four, "2002:%x:%x:%x::1",
                    address >> 16, address & 0xFFFF, address % 7);
      ASSERT_EQ(reader.Find(six_to_four), expected) << six_to_four;
    }
  }

  // Every range's ends and their neighbours, and the ends of the space.
  static std::vector<std::uint32_t> Boundaries(const RecordList& records) {
    std::vector<std::uint32_t> addresses = {0,          1,          0x7FFFFFFF,
                                            0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    RangeBuffer buffer;
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (const auto range = records.AddressRangeOf(i, buffer)) {
        for (const std::uint64_t address :
             {std::uint64_t{range->first} - 1, std::uint64_t{range->first},
              std::uint64_t{range->last}, std::uint64_t{range->last} + 1}) {
          if (address <= 0xFFFFFFFF) {
            addresses.push_back(static_cast<std::uint32_t>(address));
          }
        }
      }
    }
    return addresses;
  }

  testing::TemporaryDirectory directory_;
  int files_ = 0;
};

TEST_F(MmdbFileTest, MetadataDescribesACityDatabaseOfIpv6) {
  const RecordList records =
      Records(LineIn("RU", "10.0.0.0 - 10.0.0.255", "Town", "Area", "Zone"));
  const std::string path = Export(records, {.build_epoch = 1700000000});
  const mmdb::Reader reader(path);
  const MMDB_metadata_s& metadata = reader.metadata();
  EXPECT_EQ(metadata.binary_format_major_version, 2);
  EXPECT_EQ(metadata.binary_format_minor_version, 0);
  EXPECT_EQ(metadata.ip_version, 6);
  EXPECT_EQ(metadata.record_size, 24);
  EXPECT_EQ(metadata.build_epoch, 1700000000u);
  EXPECT_STREQ(metadata.database_type, "Kavrel-City");
  ASSERT_EQ(metadata.languages.count, 2u);
  EXPECT_STREQ(metadata.languages.names[0], "ru");
  EXPECT_STREQ(metadata.languages.names[1], "en");
  ASSERT_EQ(metadata.description.count, 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string language = metadata.description.descriptions[i]->language;
    EXPECT_TRUE(language == "en" || language == "ru") << language;
    EXPECT_NE(std::string(metadata.description.descriptions[i]->description),
              "");
  }
  // The same database and epoch give the same bytes.
  std::ifstream first(path, std::ios::binary);
  std::ifstream second(Export(records, {.build_epoch = 1700000000}),
                       std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}),
            std::string(std::istreambuf_iterator<char>(second), {}));
}

struct SmallDatabase {
  const char* name;
  std::string bytes;
};

class SmallDatabaseTest : public MmdbFileTest,
                          public ::testing::WithParamInterface<SmallDatabase> {
};

TEST_P(SmallDatabaseTest, EveryLookupGivesTheSmallestRangesPlace) {
  const RecordList records = Records(GetParam().bytes);
  ExpectRuleA(records, Export(records), Boundaries(records));
  // Made in smaller blocks, and joined, and in one block, unjoined.
  for (const int block_bits : {16, 24, 32}) {
    SCOPED_TRACE(block_bits);
    ExpectRuleA(
        records,
        Export(records, {.build_epoch = 1, .tree_block_bits = block_bits}),
        Boundaries(records));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmallDatabaseTest,
    ::testing::Values(
        SmallDatabase{"Empty", ""},
        SmallDatabase{"Overlaps", LineIn("RU", "10.0.0.0 - 10.0.0.255", "Alpha",
                                         "Area", "Zone") +
                                      LineIn("RU", "10.0.0.128 - 10.0.1.127",
                                             "Beta", "Area", "Zone") +
                                      LineIn("RU", "10.0.0.200 - 10.0.1.50",
                                             "Gamma", "Area", "Zone")},
        SmallDatabase{
            "Nested",
            LineIn("RU", "10.0.0.0 - 10.255.255.255", "Big", "Area", "Zone") +
                LineIn("RU", "10.1.0.0 - 10.1.255.255", "Middle", "Area",
                       "Zone") +
                LineIn("RU", "10.1.2.3 - 10.1.2.3", "One", "Area", "Zone")},
        SmallDatabase{
            "AdjacentPlaces",
            LineIn("RU", "1.0.0.0 - 1.0.0.127", "X", "Area", "Zone") +
                LineIn("RU", "1.0.0.128 - 1.0.0.255", "Y", "Area", "Zone") +
                LineIn("RU", "1.0.1.0 - 1.0.1.255", "X", "Area", "Zone") +
                LineIn("RU", "2.0.0.0 - 2.0.0.9", "X", "Area", "Zone") +
                LineIn("RU", "2.0.0.10 - 2.0.0.20", "X", "Area", "Zone")},
        SmallDatabase{
            "EndsOfTheSpace",
            LineIn("RU", "0.0.0.0 - 0.0.0.0", "Zero", "Area", "Zone") +
                LineIn("RU", "255.255.255.0 - 255.255.255.254", "Near", "Area",
                       "Zone") +
                LineIn("RU", "255.255.255.255 - 255.255.255.255", "Top", "Area",
                       "Zone")},
        SmallDatabase{
            "OnePlaceAroundAGap",
            LineIn("KZ", "0.0.0.0 - 0.0.0.0", "City0", "Area", "Zone") +
                LineIn("KZ", "0.0.0.2 - 0.0.0.2", "City0", "Area", "Zone")},
        SmallDatabase{
            "WholeSpace",
            LineIn("RU", "0.0.0.0 - 255.255.255.255", "All", "Area", "Zone") +
                LineIn("RU", "128.0.0.0 - 128.0.0.0", "One", "Area", "Zone")},
        SmallDatabase{
            "WholeSpaceAlone",
            LineIn("RU", "0.0.0.0 - 255.255.255.255", "All", "Area", "Zone")},
        SmallDatabase{
            "SkippedRange",
            LineIn("RU", "10.0.0.9 - 10.0.0.1", "Broken", "Area", "Zone") +
                LineIn("RU", "10.0.0.4 - 10.0.0.5", "Fine", "Area", "Zone")},
        SmallDatabase{"Windows1251Names",
                      ToCp1251(LineIn("RU", "10.0.0.0 - 10.0.0.255", "Москва",
                                      "Москва", "Центральный") +
                               LineIn("RU", "10.0.0.7 - 10.0.0.7", "Химки",
                                      "Московская область", "Центральный"))},
        SmallDatabase{
            "SameNamesOtherCountry",
            LineIn("RU", "3.0.0.0 - 3.0.0.255", "Town", "Area", "Zone") +
                LineIn("UA", "3.0.1.0 - 3.0.1.255", "Town", "Area", "Zone") +
                LineIn("", "3.0.2.0 - 3.0.2.255", "Town", "Area", "Zone") +
                "1\t2\t3.0.3.0 - 3.0.3.3\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A database of both families: every IPv6 range's ends and the addresses
// beside them, and random ones, find what Ipv6Lookup's best range gives;
// the IPv4 addresses in each of their four forms as before; and the file
// read back gives the same IPv6 ranges, its aliases of the IPv4 space not
// read as networks. IPv6 ranges in those aliases are left out of the tree.
TEST_F(MmdbFileTest, AnIpv6TreeAnswersBothFamiliesAsTheLookupsDo) {
  const RecordList records = Records(
      LineIn("DE", "10.0.0.0 - 10.0.0.255", "Berlin", "Land", "Europe") +
      LineIn("DE", "2001:db8:: - 2001:db8::ffff", "Berlin", "Land", "Europe") +
      LineIn("DE", "2001:db8::100 - 2001:db8::1ff", "Potsdam", "Land",
             "Europe") +
      LineIn("FR", "2a00:1450:: - 2a00:1457:ffff:ffff:ffff:ffff:ffff:ffff",
             "Paris", "IDF", "Europe") +
      LineIn("FR",
             "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fff0 - "
             "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
             "Lyon", "Rhone", "Europe") +
      LineIn("US", "2002:: - 2002::ff", "Shadowed", "Area", "America"));
  const std::string path = Export(records);
  ExpectRuleA(records, path, Boundaries(records));
  const mmdb::Reader reader(path);
  const Ipv6Records& ipv6 = records.ipv6();
  const Ipv6Lookup lookup(ipv6);
  std::vector<Uint128> asked = {0x1234, Uint128{1} << 127, kMaxUint128};
  std::mt19937_64 random(9);
  for (const Ipv6Range& range : ipv6.ranges()) {
    for (const Uint128 end : {range.first.number(), range.last.number()}) {
      asked.insert(asked.end(),
                   {end - 1, end, end + 1, end + (random() & 0xFF) - 0x80});
    }
  }
  for (const Uint128 number : asked) {
    const Ipv6Address address = Ipv6Address::FromNumber(number);
    const std::string text = FormatIpv6Address(address);
    // The IPv4 space's places in the IPv6 space answer as IPv4.
    if (number >> 32 == 0 || number >> 32 == 0xFFFF ||
        number >> 112 == 0x2002) {
      continue;
    }
    std::optional<mmdb::FoundPlace> expected;
    if (const std::optional<std::uint32_t> best = lookup.Best(address)) {
      expected = mmdb::PlaceNumbered(records, ipv6.PlaceOfRange(*best));
    }
    ASSERT_EQ(reader.Find(text), expected) << text;
  }
  // 2002:a00:5:: is 10.0.0.5, not the IPv6 range there.
  EXPECT_EQ(reader.Find("2002:a00:5::"), mmdb::PlaceOfRecord(records, 0));

  const OpenedDatabase read_back = OpenDatabase(
      path, Collator("C"), CountryField::kKept, SourceOptions{"ru"});
  // Each network of the tree a range: Potsdam's /120 inside Berlin's
  // /112 leaves Berlin the blocks around it; the range in 2002::/16 is
  // gone.
  EXPECT_EQ(testing::Ipv6Texts(read_back.records, true),
            (std::vector<std::string>{
                "Europe:IDF:Paris:2a00:1450::-2a00:1457:ffff:ffff:ffff:ffff:"
                "ffff:ffff FR",
                "Europe:Land:Berlin:2001:db8::-2001:db8::ff DE",
                "Europe:Land:Berlin:2001:db8::1000-2001:db8::1fff DE",
                "Europe:Land:Berlin:2001:db8::200-2001:db8::3ff DE",
                "Europe:Land:Berlin:2001:db8::2000-2001:db8::3fff DE",
                "Europe:Land:Berlin:2001:db8::400-2001:db8::7ff DE",
                "Europe:Land:Berlin:2001:db8::4000-2001:db8::7fff DE",
                "Europe:Land:Berlin:2001:db8::800-2001:db8::fff DE",
                "Europe:Land:Berlin:2001:db8::8000-2001:db8::ffff DE",
                "Europe:Land:Potsdam:2001:db8::100-2001:db8::1ff DE",
                "Europe:Rhone:Lyon:ffff:ffff:ffff:ffff:ffff:ffff:ffff:fff0-"
                "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff FR"}));
}

// A key met first after a name of its text (here "location" and
// "latitude", a city's and a region's, written before any place has a
// location) points at the string where that name lies: no later place's
// key points at a pointer, which the format forbids.
TEST_F(MmdbFileTest, KeysAfterNamesOfTheirTextPointAtStrings) {
  const RecordList records = Records(
      "1\t2\t10.0.0.0 - 10.0.0.255\tRU\tlocation\tlatitude\tZone\n"
      "1\t2\t10.0.1.0 - 10.0.1.255\tRU\tTwo\tArea\tZone\t55.75\t37.61\n"
      "1\t2\t10.0.2.0 - 10.0.2.255\tRU\tThree\tArea\tZone\t59.93\t30.33\n");
  ExpectRuleA(records, Export(records), Boundaries(records));
}

// What a standard GeoIP2 City reader asks for: names under "en" (Latin
// ones as they are, others transliterated) beside the language's, keys of
// empty names left out (so that readers' defaults apply), and the location
// of fields 8 and 9 where they are degrees.
TEST_F(MmdbFileTest, LaysOutDataAsGeoIp2CityReadersExpect) {
  const std::string path = Export(Records(
      "1\t2\t10.0.0.0 - 10.0.0.255\tRU\tМосква\tМосква\tЦентральный\t"
      "55.7558\t37.6173\n"
      "1\t2\t10.0.1.0 - 10.0.1.255\t\t\tArea\t\t-91\t10\n"
      "1\t2\t10.0.2.0 - 10.0.2.255\tBR\tSão Paulo\tSP\tBrasil\t0\t0\n"));
  const struct {
    const char* address;
    std::vector<const char*> path;
    std::optional<std::string> value;  // nullopt: the path is not there
  } kCases[] = {
      {"10.0.0.1", {"city", "names", "ru"}, "Москва"},
      {"10.0.0.1", {"city", "names", "en"}, "Moskva"},
      {"10.0.0.1", {"subdivisions", "0", "names", "en"}, "Moskva"},
      {"10.0.0.1", {"federal_district", "names", "en"}, "Tsentral'nyy"},
      {"10.0.0.1", {"country", "iso_code"}, "RU"},
      {"10.0.0.1", {"location", "latitude"}, "55.7558"},
      {"10.0.0.1", {"location", "longitude"}, "37.6173"},
      {"10.0.1.1", {"city"}, std::nullopt},
      {"10.0.1.1", {"country"}, std::nullopt},
      {"10.0.1.1", {"federal_district"}, std::nullopt},
      {"10.0.1.1", {"location"}, std::nullopt},  // -91 is no latitude
      {"10.0.1.1", {"subdivisions", "0", "names", "en"}, "Area"},
      {"10.0.2.1", {"city", "names", "en"}, "São Paulo"},
      {"10.0.2.1", {"location"}, std::nullopt},  // 0, 0: none
  };
  MMDB_s db;
  ASSERT_EQ(MMDB_open(path.c_str(), MMDB_MODE_MMAP, &db), MMDB_SUCCESS);
  for (const auto& c : kCases) {
    int gai_error = 0;
    int mmdb_error = 0;
    MMDB_lookup_result_s result =
        MMDB_lookup_string(&db, c.address, &gai_error, &mmdb_error);
    ASSERT_TRUE(result.found_entry) << c.address;
    std::vector<const char*> path_of_keys = c.path;
    path_of_keys.push_back(nullptr);
    MMDB_entry_data_s data;
    const int status =
        MMDB_aget_value(&result.entry, &data, path_of_keys.data());
    const std::string where =
        std::string(c.address) + " " + c.path.front() + "." + c.path.back();
    if (!c.value) {
      EXPECT_EQ(status, MMDB_LOOKUP_PATH_DOES_NOT_MATCH_DATA_ERROR) << where;
      continue;
    }
    ASSERT_EQ(status, MMDB_SUCCESS) << where;
    if (data.type == MMDB_DATA_TYPE_DOUBLE) {
      EXPECT_DOUBLE_EQ(data.double_value, std::stod(*c.value)) << where;
    } else {
      ASSERT_EQ(data.type, MMDB_DATA_TYPE_UTF8_STRING) << where;
      EXPECT_EQ(std::string(data.utf8_string, data.data_size), *c.value)
          << where;
    }
  }
  MMDB_close(&db);
}

// Another language: the names under it and "en"; English alone under "en".
TEST_F(MmdbFileTest, NamesStandUnderTheLanguageGiven) {
  const RecordList records =
      Records(LineIn("DE", "10.0.0.0 - 10.0.0.255", "Köln", "NRW", "West"));
  MmdbOptions options;
  options.language = "de";
  const mmdb::Reader german(Export(records, options));
  EXPECT_STREQ(german.metadata().languages.names[0], "de");
  options.language = "en";
  const mmdb::Reader english(Export(records, options));
  ASSERT_EQ(english.metadata().languages.count, 1u);
  EXPECT_STREQ(english.metadata().languages.names[0], "en");
  for (const char* language : {"", "r u", "ru;", "1ru"}) {
    options.language = language;
    EXPECT_THROW(Export(records, options), Error) << language;
  }
}

TEST_F(MmdbFileTest, NamesAreUtf8WhateverTheFilesCodePage) {
  const RecordList records = Records(ToCp1251(
      LineIn("RU", "10.0.0.0 - 10.0.0.255", "Москва", "Москва", "Центр")));
  ASSERT_EQ(records.code_page(), CodePage::kWindows1251);
  const mmdb::Reader reader(Export(records));
  EXPECT_EQ(reader.Find("10.0.0.1"),
            (mmdb::FoundPlace{"Центр", "Москва", "Москва", "RU", "Moskva",
                              std::nullopt}));
  EXPECT_EQ(reader.Find("10.0.1.0"), std::nullopt);
}

// English names made ahead, on a thread of their own while the export
// starts, give the file that the names WriteMmdb makes itself give, in
// either code page.
TEST_F(MmdbFileTest, EnglishNamesMadeAheadGiveTheSameFile) {
  const std::string utf8 =
      LineIn("RU", "10.0.0.0 - 10.0.0.255", "Москва", "Москва", "Центр") +
      LineIn("RU", "10.0.1.0 - 10.0.1.255", "Тверь", "Тверская", "Центр") +
      LineIn("GR", "10.0.2.0 - 10.0.2.255", "Αθήνα", "Αττική", "Ελλάδα") +
      LineIn("DE", "10.0.3.0 - 10.0.3.255", "Köln", "", "West");
  for (const std::string& bytes :
       {utf8, ToCp1251(LineIn("RU", "10.0.0.0 - 10.0.0.255", "Москва", "Москва",
                              "Центр"))}) {
    const RecordList records = Records(bytes);
    std::ostringstream as_written;
    WriteMmdb(records, BestRecordSpans(records), {}, as_written);
    EnglishNames english_names(records);
    MmdbOptions options;
    options.english_names = &english_names;
    std::ostringstream made_ahead;
    WriteMmdb(records, BestRecordSpans(records), options, made_ahead);
    EXPECT_EQ(made_ahead.str(), as_written.str());
    // By value: "Москва" is both a city and a region, made once.
    const auto value_of = [&](Segment segment, const std::string& utf8) {
      const std::vector<std::string_view>& values = records.Values(segment);
      const std::string bytes =
          records.code_page() == CodePage::kUtf8 ? utf8 : ToCp1251(utf8);
      return static_cast<std::uint32_t>(
          std::find(values.begin(), values.end(), bytes) - values.begin());
    };
    EXPECT_EQ(
        english_names.Of(Segment::kCity, value_of(Segment::kCity, "Москва")),
        "Moskva");
    EXPECT_EQ(
        &english_names.Of(Segment::kRegion,
                          value_of(Segment::kRegion, "Москва")),
        &english_names.Of(Segment::kCity, value_of(Segment::kCity, "Москва")));
    EXPECT_EQ(english_names.Of(Segment::kDistrict,
                               value_of(Segment::kDistrict, "Центр")),
              "Tsentr");
  }
}

// A generated database of nested and overlapping ranges, with records of
// every size of tree record.
TEST_F(MmdbFileTest, RandomAddressesOfAGeneratedDatabase) {
  std::mt19937 random(2026);
  std::string bytes;
  for (int i = 0; i < 3000; ++i) {
    const int size_bits = static_cast<int>(random() % 25);
    const std::uint32_t first =
        static_cast<std::uint32_t>(random()) & ~((1u << size_bits) - 1);
    const std::uint32_t last =
        first + (random() % 4 == 0
                     ? static_cast<std::uint32_t>(random()) % (1u << size_bits)
                     : (1u << size_bits) - 1);
    bytes += LineIn(random() % 10 == 0 ? "UA" : "RU", Range(first, last),
                    "City" + std::to_string(random() % 40),
                    "Region" + std::to_string(random() % 8),
                    "District" + std::to_string(random() % 3));
  }
  const RecordList records = Records(bytes);
  std::vector<std::uint32_t> addresses = Boundaries(records);
  for (int i = 0; i < 20000; ++i) {
    addresses.push_back(static_cast<std::uint32_t>(random()));
  }
  for (const int record_size : {24, 28, 32}) {
    SCOPED_TRACE(record_size);
    const std::string path = Export(records, {.min_record_size = record_size});
    EXPECT_EQ(mmdb::Reader(path).metadata().record_size, record_size);
    ExpectRuleA(records, path, addresses);
  }
}

// Large trees are made in blocks, in parts on all threads, and joined: the
// blocks few and their parts deep in the tree when the ranges crowd into
// one /8, many when they spread over the space, and under ranges that hold
// the whole of it. Made in one block instead, the tree finds the same, and
// the parts find nearly all the equal subtrees that one block does.
TEST_F(MmdbFileTest, LargeTreesMadeInBlocksFindEveryPlace) {
  const struct {
    const char* shape;
    std::uint32_t base;
    std::uint32_t spread;  // the ranges' first addresses lie below base + this
    bool whole_space;      // with a range of every address besides
  } kShapes[] = {
      {"crowded into 10.0.0.0/8", 0x0A000000, 1u << 24, false},
      {"spread over the space", 0, UINT32_MAX, false},
      {"under the whole space", 0x40000000, 1u << 30, true},
  };
  for (const auto& shape : kShapes) {
    SCOPED_TRACE(shape.shape);
    std::mt19937 random(7);
    std::string bytes;
    if (shape.whole_space) {
      bytes += LineIn("RU", Range(0, UINT32_MAX), "All", "Area", "Zone");
    }
    std::vector<std::uint32_t> addresses;
    for (int i = 0; i < 10000; ++i) {
      // Unaligned ends: each range and gap is many CIDR blocks.
      const std::uint32_t first =
          shape.base + static_cast<std::uint32_t>(random()) % shape.spread;
      const std::uint32_t last =
          first + std::min<std::uint32_t>(
                      static_cast<std::uint32_t>(random()) % (1u << 12),
                      UINT32_MAX - first);
      bytes += LineIn("RU", Range(first, last),
                      "City" + std::to_string(random() % 50), "Area", "Zone");
      addresses.push_back(first + static_cast<std::uint32_t>(random()) %
                                      (last - first + 1));
    }
    const RecordList records = Records(bytes);
    const std::vector<std::uint32_t> boundaries = Boundaries(records);
    addresses.insert(addresses.end(), boundaries.begin(), boundaries.end());
    const std::string path = Export(records);
    const std::uint32_t nodes = mmdb::Reader(path).metadata().node_count;
    EXPECT_GT(nodes, 65536u);
    ExpectRuleA(records, path, addresses);
    const std::string whole = Export(records, {.tree_block_bits = 32});
    ExpectRuleA(records, whole, addresses);
    EXPECT_LT(nodes, mmdb::Reader(whole).metadata().node_count * 1.05);
    // Written whole to a file: the same bytes.
    const std::string in_file = directory_.Write("whole.mmdb", "");
    WriteFileWhole(in_file, [&](std::ostream& out) {
      WriteMmdb(records, BestRecordSpans(records), {}, out);
    });
    EXPECT_EQ(testing::ReadFile(in_file), testing::ReadFile(path));
  }
}

// Where the same places meet in the same way, the same subtrees come out:
// here every /22 block holds a range at the same offsets, of one of two
// cities. Without sharing each block would have a node for each of its 20
// leaves but one; shared, only the highest of each are its own.
TEST_F(MmdbFileTest, EqualSubtreesAreSharedAndFindTheirPlaces) {
  constexpr std::uint32_t kBlocks = 20000;
  std::string bytes;
  for (std::uint32_t block = 0; block < kBlocks; ++block) {
    const std::uint32_t base = 0x0A000000 + (block << 10);
    bytes += LineIn("RU", Range(base + 5, base + 700),
                    block % 2 == 0 ? "Even" : "Odd", "Area", "Zone");
  }
  const RecordList records = Records(bytes);
  const std::string path = Export(records);
  const std::uint32_t nodes = mmdb::Reader(path).metadata().node_count;
  EXPECT_LT(nodes, kBlocks * 10);
  ExpectRuleA(records, path, Boundaries(records));
}

// Places of names a megabyte long put data beyond what 24 bits reach: the
// records grow to 28 bits, and the data behind the first 16 MiB is found.
TEST_F(MmdbFileTest, DataBeyondTwentyFourBitsTakesWiderRecords) {
  std::string bytes;
  for (std::uint32_t i = 0; i < 20; ++i) {
    bytes +=
        LineIn("RU", Range(i << 8, (i << 8) + 255),
               std::string(1'000'000, 'a') + std::to_string(i), "Area", "Zone");
  }
  const RecordList records = Records(bytes);
  const std::string path = Export(records);
  EXPECT_EQ(mmdb::Reader(path).metadata().record_size, 28);
  ExpectRuleA(records, path, Boundaries(records));
}

// The tree's makers rest on runs in order: runs that break it are refused
// before any node is made, whichever way the tree is made.
TEST(SearchTreeTest, RunsOutOfOrderAreRefused) {
  const struct {
    const char* name;
    std::vector<mmdb::DataRun> runs;
  } kCases[] = {
      {"descending", {{20, 29, 0}, {0, 9, 1}}},
      {"overlapping", {{0, 9, 0}, {9, 19, 1}}},
      {"touching with the same data", {{0, 9, 0}, {10, 19, 0}}},
      {"no range", {{9, 0, 0}}},
      {"data past a record", {{0, 9, 1u << 30}}},
  };
  for (const auto& c : kCases) {
    for (const int block_bits : {16, mmdb::SearchTree::kBlockBits, 32}) {
      try {
        const mmdb::SearchTree tree(c.runs, block_bits);
        ADD_FAILURE() << c.name << ": no error";
      } catch (const Error& error) {
        EXPECT_STREQ(error.what(),
                     "The MaxMind DB tree was given runs out of order")
            << c.name;
      }
    }
  }
  // In order, touching runs of other data make a tree either way.
  const std::vector<mmdb::DataRun> runs = {{0, 9, 0}, {10, 19, 1}, {40, 99, 0}};
  EXPECT_EQ(mmdb::SearchTree(runs, 32).node_count(),
            mmdb::SearchTree(runs).node_count());
}

// Offsets are 32 bits: a data section past its maximum size (4 GiB, here
// made small) is refused where its size is taken, not wrapped.
TEST(DataEncoderTest, DataPastItsMaximumSizeIsRefused) {
  mmdb::DataEncoder data(/*share_strings=*/true, /*max_size=*/48);
  data.String("Москва");
  data.String("Санкт-Петербург");
  EXPECT_EQ(data.size(), data.bytes().size());
  data.String("Нижний Новгород");
  try {
    data.size();
    FAIL() << "no error at " << data.bytes().size() << " bytes";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(),
                 "The places' data is too large for a MaxMind DB file");
  }
}

}  // namespace
}  // namespace kavrel
