#include "range_export/database_export.h"

#include <gtest/gtest.h>

#include <sstream>

#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

using testing::Line;

TEST(DatabaseExportTest, WritesAnNginxGeoBlockOfRunsOfOneCity) {
  // A town inside a wider one, a neighbour of the same name in another
  // region (one run), and a city that needs quoting.
  const RecordList records = testing::Parse(testing::ToCp1251(
      Line("10.0.0.0-10.0.0.255", "Москва", "Москва", "Центр") +
      Line("10.0.0.16-10.0.0.31", "Зеленоград", "Москва", "Центр") +
      Line("10.0.1.0-10.0.1.9", "Москва", "Область", "Центр") +
      Line("10.0.2.0-10.0.2.0", "Town \"A\\B\"", "Area", "Zone")));
  std::ostringstream out;
  WriteNginxGeo(records, BestRecordSpans(records), out);
  EXPECT_EQ(out.str(),
            "# The city of each address, from a kavrel database.\n"
            "geo $kavrel_city {\n"
            "    ranges;\n"
            "    10.0.0.0-10.0.0.15 \"Москва\";\n"
            "    10.0.0.16-10.0.0.31 \"Зеленоград\";\n"
            "    10.0.0.32-10.0.1.9 \"Москва\";\n"
            "    10.0.2.0-10.0.2.0 \"Town \\\"A\\\\B\\\"\";\n"
            "}\n");
}

// nginx reads no word of 4,096 bytes or more: a longer name is cut after
// a whole character, its escapes counted, and its place reported once.
TEST(DatabaseExportTest, NginxValuesAreCutToWhatNginxReads) {
  const struct {
    const char* name;
    std::string text;
    std::size_t longest;
    std::string quoted;
  } kCases[] = {
      {"fits", "Москва", 14, "\"Москва\""},
      {"cut between letters", "Москва", 13, "\"Москв\""},
      {"an escape is not split", "a\"b", 4, "\"a\""},
      {"nothing fits", "Москва", 3, "\"\""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(NginxQuoted(c.text, c.longest), c.quoted) << c.name;
  }

  std::string long_name;
  while (long_name.size() < 5000) long_name += "Ж";
  const RecordList records =
      testing::Parse(Line("10.0.0.0-10.0.0.9", long_name, "Area", "Zone") +
                     Line("10.0.1.0-10.0.1.9", "Town", "Area", "Zone") +
                     Line("10.0.2.0-10.0.2.9", long_name, "Area", "Zone"));
  std::ostringstream out;
  const std::vector<CutPlace> cut =
      WriteNginxGeo(records, BestRecordSpans(records), out);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].city, long_name);
  EXPECT_EQ(cut[0].region, "Area");
  const std::string text = out.str();
  const std::size_t quote = text.find('"');
  EXPECT_EQ(text.find('"', quote + 1) + 1 - quote, kLongestNginxWord);
}

// One block a line, ascending and disjoint, the fewest for each run of one
// place: a nested town cuts its city's run in three, two touching records
// of one place make one run, fields are quoted as RFC 4180 has it, and
// the country is field 4 of the line.
TEST(DatabaseExportTest, WritesACidrTableOfTheFewestBlocks) {
  const RecordList records = ParseRecordList(
      testing::ToCp1251(
          Line("10.0.0.0-10.0.0.255", "Москва", "Москва", "Центр") +
          Line("10.0.0.16-10.0.0.31", "Зеленоград", "Москва", "Центр") +
          Line("10.0.1.0-10.0.1.3", "Москва", "Москва", "Центр") +
          "1\t2\t10.0.2.0-10.0.2.0\tKZ\tTown \"A\", B\tArea\tZone\n"),
      Collator("C"), CountryField::kKept);
  std::ostringstream out;
  WriteCidrTable(records, BestRecordSpans(records), out);
  EXPECT_EQ(out.str(),
            "network,district,region,city,country\r\n"
            "10.0.0.0/28,Центр,Москва,Москва,RU\r\n"
            "10.0.0.16/28,Центр,Москва,Зеленоград,RU\r\n"
            "10.0.0.32/27,Центр,Москва,Москва,RU\r\n"
            "10.0.0.64/26,Центр,Москва,Москва,RU\r\n"
            "10.0.0.128/25,Центр,Москва,Москва,RU\r\n"
            "10.0.1.0/30,Центр,Москва,Москва,RU\r\n"
            "10.0.2.0/32,Zone,Area,\"Town \"\"A\"\", B\",KZ\r\n");
}

}  // namespace
}  // namespace kavrel
