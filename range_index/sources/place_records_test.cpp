/*
 * Checks that PlaceRecords ends with what a line of text would have given. RecordOf is compared
 * with PackRange over the formatted range, and cleaned names are read back from the finished
 * lines.
 */
#include "range_index/sources/place_records.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "range_index/addresses/address_text.h"

namespace kavrel {
namespace {

TEST(PlaceRecordsTest, RecordOfPacksARangeAsPackRangePacksItsText) {
  std::vector<AddressRange> ranges = {{0, 0},
                                      {0, UINT32_MAX},
                                      {UINT32_MAX, UINT32_MAX},
                                      {0x0A000000, 0x0AFFFFFF},
                                      {0x01020304, 0x64646464},
                                      {0x09630A0B, 0x0963FFFF}};
  // The fixed seed gives the same ranges on every run.
  std::mt19937 random(3);
  for (int i = 0; i < 10000; ++i) {
    const std::uint32_t a = random();
    const std::uint32_t b = random();
    ranges.push_back({std::min(a, b), std::max(a, b)});
  }
  for (const AddressRange& range : ranges) {
    const std::string text =
        FormatAddress(range.first) + "-" + FormatAddress(range.last);
    PackedRange expected{};
    ASSERT_TRUE(PackRange(text, expected));
    const RawRecord record = PlaceRecords::RecordOf(range, 7);
    EXPECT_EQ(record.range.high, expected.high) << text;
    EXPECT_EQ(record.range.low, expected.low) << text;
    EXPECT_EQ(record.place, 7u);
    EXPECT_TRUE(record.packed());
  }
}

TEST(PlaceRecordsTest, NamesAreMadeFitForALine) {
  PlaceRecords records(CountryField::kKept);
  // A tab, line ends, a zero byte and a byte that is no UTF-8.
  const std::uint32_t place = records.Place(
      {"Dis\ttrict", "Re\r\ngion", std::string_view("Ci\0ty\xFF", 6), "RU"});
  // Text that is already clean gets the same number, so places are compared after cleaning, with
  // "\r\n" as two spaces.
  EXPECT_EQ(records.Place({"Dis trict", "Re  gion", "Ci ty\xEF\xBF\xBD", "RU"}),
            place);
  // Only the country differs, and under kKept it is part of the key; hence the two places counted
  // below.
  EXPECT_NE(records.Place({"Dis trict", "Re  gion", "Ci ty\xEF\xBF\xBD", "KZ"}),
            place);
  records.Add({1, 2}, place);
  const ParsedLines lines = records.Finish();
  const PlaceNames names = lines.NamesOf(place);
  EXPECT_EQ(names.district, "Dis trict");
  EXPECT_EQ(names.region, "Re  gion");
  EXPECT_EQ(names.city, "Ci ty\xEF\xBF\xBD");
  EXPECT_EQ(lines.CountryOf(place), "RU");
  EXPECT_EQ(lines.places.size(), 2u);
}

}  // namespace
}  // namespace kavrel
