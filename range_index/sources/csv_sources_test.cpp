/*
 * Tests the CSV row reader on its own, then each CSV database format through OpenDatabase, so that
 * recognizing a format is covered along with parsing it. A case of either table writes its files
 * into a fresh temporary directory, opens the first of them and lets the reader find the rest
 * beside it. Good input is compared as text, with IPv4 and IPv6 ranges in separate lists; broken
 * input must throw an Error whose message holds a given fragment. The tables share one pair of
 * sample GeoLite2 texts, so a change to those texts changes what several cases expect.
 */
#include "range_index/sources/csv_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "range_index/base/error.h"
#include "range_index/sources/csv_rows.h"
#include "range_index/sources/open_database.h"
#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

using testing::TemporaryDirectory;

TEST(CsvRowsTest, ReadsQuotedFieldsAsRfc4180WritesThem) {
  // The byte order mark is a literal of its own because a hex escape takes in every hex digit
  // after it: joined to the next literal, "\xBF" would swallow the letter a. The text ends without
  // a newline, so the last row must be ended by the end of input.
  const std::string text =
      "\xEF\xBB\xBF"
      "a,\"b, c\",\"say \"\"hi\"\"\"\r\n"
      "\"two\nlines\",,x\"y\n"
      "\n"
      "last";
  CsvRows rows(text);
  std::vector<std::string> fields;
  // A blank line is a row of one empty field, not skipped. A quote inside an unquoted field, as in
  // x"y, is an ordinary character.
  const std::vector<std::pair<std::uint64_t, std::vector<std::string>>>
      expected = {{1, {"a", "b, c", "say \"hi\""}},
                  {2, {"two\nlines", "", "x\"y"}},
                  {4, {""}},
                  {5, {"last"}}};
  // The same vector serves each call, so Next has to replace its contents; fields left over from
  // the row before would fail the comparison.
  for (const auto& [line, row] : expected) {
    ASSERT_TRUE(rows.Next(fields));
    EXPECT_EQ(rows.line(), line);
    EXPECT_EQ(fields, row);
  }
  EXPECT_FALSE(rows.Next(fields));

  CsvRows unclosed("a\n\"b,c\n");
  // The row before the broken one must still be read: the error comes only when its own row is
  // reached.
  ASSERT_TRUE(unclosed.Next(fields));
  try {
    unclosed.Next(fields);
    ADD_FAILURE() << "read";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "line 2: a quoted field is not closed");
  }
}

// Writes `files` (name and bytes) in `directory`; returns the first's path,
// the file to open.
template <typename Files>
std::string WriteFiles(const TemporaryDirectory& directory,
                       const Files& files) {
  // Empty means that no file has been written yet, so only the first path is kept.
  std::string first;
  // Files is a template parameter because one test holds the bytes as string views and the other
  // as strings.
  for (const auto& [name, bytes] : files) {
    const std::string path = directory.Write(name, bytes);
    if (first.empty()) first = path;
  }
  return first;
}

// The records of a source as "district:region:city:range country".
std::vector<std::string> RecordsOf(const OpenedDatabase& opened) {
  // Texts must give one text per record in record order, since the loop pairs text i with the
  // country of record i.
  std::vector<std::string> records = testing::Texts(opened.records);
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i] += " " + std::string(opened.records.CountryOf(i));
  }
  return records;
}

// The second and third rows have no coordinates and must still become records. The IPv6 row stands
// among IPv4 ones to show that the family is told from the network, not from the file's name.
constexpr std::string_view kBlocks =
    "network,geoname_id,registered_country_geoname_id,"
    "represented_country_geoname_id,is_anonymous_proxy,is_satellite_provider,"
    "postal_code,latitude,longitude,accuracy_radius\r\n"
    "1.0.0.0/24,7,7,,0,0,,55.75,37.61,100\r\n"
    "1.0.1.0/30,8,8,,0,0,,,,\r\n"
    "2001:db8::/32,8,8,,0,0,,,,\r\n";
constexpr std::string_view kLocations =
    "geoname_id,locale_code,continent_code,continent_name,country_iso_code,"
    "country_name,subdivision_1_iso_code,subdivision_1_name,"
    "subdivision_2_iso_code,subdivision_2_name,city_name,metro_code,"
    "time_zone,is_in_european_union\r\n"
    "7,ru,EU,Европа,RU,Россия,MOW,Москва,,,Москва,,Europe/Moscow,0\r\n"
    "8,ru,EU,Европа,FR,Франция,IDF,\"Île-de-France, \"\"centre\"\"\",,,"
    "\"Paris, 1er\",,Europe/Paris,1\r\n";

TEST(CsvSourcesTest, ReadsEachShapeWithItsNamesOfBothFamilies) {
  struct Case {
    const char* name;
    // The first file is the one opened, so the order within a case matters.
    std::vector<std::pair<std::string, std::string_view>> files;
    SourceFormat format;
    std::vector<std::string> records;
    std::vector<std::string> ipv6;
  };
  // The /32 leaves 96 bits free, so the last address has all of them set.
  const std::vector<std::string> paris_ipv6 = {
      "Франция:Île-de-France, \"centre\":Paris, 1er:2001:db8::-2001:db8:"
      "ffff:ffff:ffff:ffff:ffff:ffff FR"};
  // A /24 spans 256 addresses and a /30 spans 4, hence the ends .255 and .3.
  const std::vector<std::string> geolite = {
      "Россия:Москва:Москва:1.0.0.0-1.0.0.255 RU",
      "Франция:Île-de-France, \"centre\":Paris, 1er:1.0.1.0-1.0.1.3 FR"};
  const std::vector<Case> cases = {
      {"GeoLite2 opened by its Blocks file",
       {{"GeoLite2-City-Blocks-IPv4.csv", kBlocks},
        {"GeoLite2-City-Locations-ru.csv", kLocations}},
       SourceFormat::kGeoLite2Csv,
       geolite,
       paris_ipv6},
      {"GeoLite2 opened by its Locations file",
       {{"GeoLite2-City-Locations-ru.csv", kLocations},
        {"GeoLite2-City-Blocks-IPv4.csv", kBlocks}},
       SourceFormat::kGeoLite2Csv,
       geolite,
       paris_ipv6},
      {"IP2Location",
       {{"IP2LOCATION-LITE-DB11.CSV",
         "\"0\",\"16777215\",\"-\",\"-\",\"-\",\"-\",\"0\",\"0\"\r\n"
         "\"16777216\",\"16777471\",\"AU\",\"Australia\",\"Queensland\","
         "\"Brisbane, \"\"South\"\"\",\"-27.46\",\"153.02\"\r\n"
         "\"281470698520832\",\"281470698521087\",\"JP\",\"Japan\","
         "\"Tōkyō\",\"Tokyo\",\"35.69\",\"139.69\"\r\n"
         "\"58569071813452613185929873510317667680\","
         "\"58569071813452613185929873510317667681\",\"US\",\"United "
         "States\",\"Ohio\",\"Columbus\",\"0\",\"0\"\r\n"}},
       SourceFormat::kIp2LocationCsv,
       {"Australia:Queensland:Brisbane, \"South\":1.0.0.0-1.0.0.255 AU",
        "Japan:Tōkyō:Tokyo:1.0.1.0-1.0.1.255 JP"},
       {"United States:Ohio:Columbus:2c0f:fe30:23b2:0:d1d5:2978:c4eb:b560-"
        "2c0f:fe30:23b2:0:d1d5:2978:c4eb:b561 US"}},
      {"DB-IP",
       {{"dbip-city-lite-2027-01.csv",
         "1.0.0.0,1.0.0.255,OC,AU,Queensland,\"South Brisbane, QLD\","
         "-27.47,153.02\n"
         "2.16.0.0,2.16.0.9,EU,DE,Hessen,Frankfurt am Main,50.1,8.68\n"
         "2a00::,2a00::ff,EU,DE,Hessen,Frankfurt am Main,50.1,8.68\n"}},
       SourceFormat::kDbIpCsv,
       {"AU:Queensland:South Brisbane, QLD:1.0.0.0-1.0.0.255 AU",
        "DE:Hessen:Frankfurt am Main:2.16.0.0-2.16.0.9 DE"},
       {"DE:Hessen:Frankfurt am Main:2a00::-2a00::ff DE"}},
      // A name the language lacks is taken in English, as from a MaxMind DB
      // file.
      {"GeoLite2 with names missing in Russian",
       {{"GeoLite2-City-Blocks-IPv4.csv", kBlocks},
        {"GeoLite2-City-Locations-ru.csv",
         "geoname_id,locale_code,country_iso_code,country_name,"
         "subdivision_1_name,city_name\r\n"
         "7,ru,RU,Россия,Москва,Москва\r\n8,ru,FR,Франция,,\r\n"},
        {"GeoLite2-City-Locations-en.csv",
         "geoname_id,locale_code,country_iso_code,country_name,"
         "subdivision_1_name,city_name\r\n"
         "7,en,RU,Russia,Moscow,Moscow\r\n8,en,FR,France,Ile-de-France,"
         "Paris\r\n"}},
       SourceFormat::kGeoLite2Csv,
       {"Россия:Москва:Москва:1.0.0.0-1.0.0.255 RU",
        "Франция:Ile-de-France:Paris:1.0.1.0-1.0.1.3 FR"},
       {"Франция:Ile-de-France:Paris:2001:db8::-2001:db8:ffff:ffff:ffff:ffff:"
        "ffff:ffff FR"}},
      // The country editions: places of a country only.
      {"GeoLite2 Country",
       {{"GeoLite2-Country-Blocks-IPv4.csv",
         "network,geoname_id,registered_country_geoname_id,"
         "represented_country_geoname_id,is_anonymous_proxy,"
         "is_satellite_provider\n1.0.0.0/24,7,7,,0,0\n"},
        {"GeoLite2-Country-Locations-en.csv",
         "geoname_id,locale_code,continent_code,continent_name,"
         "country_iso_code,country_name,is_in_european_union\n"
         "7,en,OC,Oceania,AU,Australia,0\n"}},
       SourceFormat::kGeoLite2Csv,
       {"Australia:::1.0.0.0-1.0.0.255 AU"},
       {}},
      {"IP2Location DB1",
       {{"IP2LOCATION-LITE-DB1.CSV",
         "\"16777216\",\"16777471\",\"AU\",\"Australia\"\r\n"}},
       SourceFormat::kIp2LocationCsv,
       {"Australia:::1.0.0.0-1.0.0.255 AU"},
       {}},
      {"DB-IP country",
       {{"dbip-country-lite-2027-01.csv",
         "1.0.0.0,1.0.0.255,AU\n2a00::,2a00::ff,DE\n"}},
       SourceFormat::kDbIpCsv,
       {"AU:::1.0.0.0-1.0.0.255 AU"},
       {"DE:::2a00::-2a00::ff DE"}},
      // Either Blocks file opens both, with the one Locations file.
      {"GeoLite2 of both families opened by the IPv6 Blocks file",
       {{"GeoLite2-City-Blocks-IPv6.csv",
         "network,geoname_id\r\n2a00::/24,7\r\n"},
        {"GeoLite2-City-Blocks-IPv4.csv", kBlocks},
        {"GeoLite2-City-Locations-ru.csv", kLocations}},
       SourceFormat::kGeoLite2Csv,
       geolite,
       {"Россия:Москва:Москва:2a00::-2a00:ff:ffff:ffff:ffff:ffff:ffff:ffff RU",
        paris_ipv6[0]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case: the cases reuse file names, and a Locations file left by an
    // earlier one would be found beside the next one's Blocks file.
    const TemporaryDirectory directory;
    const std::string opened_path = WriteFiles(directory, c.files);
    // The countries are kept because the expected texts end with them. "ru" is a preference, not a
    // demand: the GeoLite2 Country case has only an English Locations file and must still open.
    const OpenedDatabase opened = OpenDatabase(
        opened_path, Collator("C"), CountryField::kKept, SourceOptions{"ru"});
    // The call is not told the format, so this checks that it was recognized.
    EXPECT_EQ(opened.format, c.format);
    EXPECT_EQ(RecordsOf(opened), c.records);
    // Compared even when the case expects no IPv6 ranges, so that a stray one is noticed.
    EXPECT_EQ(testing::Ipv6Texts(opened.records, /*with_country=*/true),
              c.ipv6);
  }
}

TEST(CsvSourcesTest, BrokenFilesAreErrorsNamingFileFormatAndWhat) {
  struct Case {
    const char* name;
    // Strings, not views as in the test above: some contents are joined at run time, and a view of
    // such a temporary would dangle.
    std::vector<std::pair<std::string, std::string>> files;
    const char* error;
  };
  const std::string blocks(kBlocks);
  const std::vector<Case> cases = {
      {"no Locations file",
       {{"GeoLite2-City-Blocks-IPv4.csv", blocks}},
       "as GeoLite2 CSV: no Locations file lies beside it"},
      {"a missing column",
       {{"GeoLite2-City-Blocks-IPv4.csv", blocks},
        {"GeoLite2-City-Locations-en.csv",
         "geoname_id,locale_code,country_iso_code\r\n7,en,RU\r\n"}},
       "as GeoLite2 CSV: its header has no column country_name"},
      {"a geoname_id of no location",
       {{"GeoLite2-City-Blocks-IPv4.csv",
         blocks.substr(0, blocks.find('\n') + 1) +
             "1.2.3.0/24,99,99,,0,0,,,,\r\n"},
        {"GeoLite2-City-Locations-ru.csv", std::string(kLocations)}},
       "line 2: geoname_id 99 is not in GeoLite2-City-Locations-ru.csv"},
      {"a network with host bits",
       {{"GeoLite2-City-Blocks-IPv4.csv",
         blocks.substr(0, blocks.find('\n') + 1) +
             "1.2.3.1/24,7,7,,0,0,,,,\r\n"},
        {"GeoLite2-City-Locations-ru.csv", std::string(kLocations)}},
       "line 2: \"1.2.3.1/24\" is no IPv4 network"},
      {"IP2Location with too few fields",
       {{"ip2.csv",
         "\"1\",\"2\",\"AU\",\"Australia\",\"Q\",\"B\"\n\"3\",\"4\"\n"}},
       "as IP2Location CSV: line 2: it has 2 fields, fewer than the 4"},
      // A first row that fails is the format's error, not a database.
      {"IP2Location with a quote not closed on its first row",
       {{"ip2.csv", "\"16777216\",\"16777471\",\"AU\",\"Australia\n"}},
       "as IP2Location CSV: line 1: a quoted field is not closed"},
      {"IP2Location with a bad number on its first row",
       {{"ip2.csv", "\"16777216\",\"x\",\"AU\",\"Australia\"\n"}},
       "as IP2Location CSV: line 1: \"x\" is no address number"},
      {"DB-IP of 4 fields",
       {{"dbip.csv", "1.0.0.0,1.0.0.255,13335,Cloudflare\n"}},
       "as DB-IP CSV: line 1: it has 4 fields: neither the 3"},
      {"a zero byte in a field, shown",
       {{"dbip.csv", "1.0.0.0,1.0.0.255,AU\n" +
                         std::string("1.0.0.\0x,1.0.0.255,AU\n", 22)}},
       "line 2: \"1.0.0.\\x00x\" is no IPv4 address"},
      // The file of the pair that is broken is the one named.
      {"a quote not closed in the Locations file",
       {{"GeoLite2-City-Blocks-IPv4.csv", blocks},
        {"GeoLite2-City-Locations-ru.csv",
         std::string(kLocations) + "9,ru,\"EU\r\n"}},
       "GeoLite2-City-Locations-ru.csv\" as GeoLite2 CSV: line 4: a quoted "
       "field is not closed"},
      {"a name too long",
       {{"dbip.csv", "1.0.0.0,1.0.0.255," + std::string(1 << 20, 'A') + "A\n"}},
       "dbip.csv\" as DB-IP CSV: A name is longer than 1048576 bytes"},
      // Files that are no database by their first line.
      {"binary bytes",
       {{"x.db", std::string("\0\x01\x02tab\t", 7)}},
       "\": expected a tab-separated database, a MaxMind DB file or a CSV of "
       "GeoLite2, IP2Location or DB-IP, but it begins with a zero byte"},
      {"control bytes",
       {{"x.db", "\x01\x02\t\x03\n"}},
       "but its first line holds control bytes"},
      {"no tab on the first line",
       {{"x.db", "\n\nhello, world\na\tb\n"}},
       "but its first line holds no tab"},
      {"DB-IP with a bad address",
       {{"dbip.csv",
         "1.0.0.0,1.0.0.255,OC,AU,Q,B\n1.0.0.x,1.0.1.0,OC,AU,Q,B\n"}},
       "as DB-IP CSV: line 2: \"1.0.0.x\" is no IPv4 address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TemporaryDirectory directory;
    const std::string opened_path = WriteFiles(directory, c.files);
    try {
      // The result is dropped, as only the throw matters.
      OpenDatabase(opened_path, Collator("C"), CountryField::kDropped,
                   SourceOptions{"ru"});
      // Records a failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "read";
    } catch (const Error& error) {
      const std::string message = error.what();
      // A fragment is sought because the full message also holds the temporary path, which is not
      // known beforehand.
      EXPECT_NE(message.find(c.error), std::string::npos) << message;
      // Whatever went wrong, the message must also say where the file lies.
      EXPECT_NE(message.find(directory.path()), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace kavrel
