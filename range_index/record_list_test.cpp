#include "range_index/record_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "range_index/test_support.h"

namespace kavrel {
namespace {

using testing::Line;
using testing::Parse;

TEST(RecordListTest, HoldsOneRecordPerNonEmptyLine) {
  const RecordList records =
      Parse("\r\n" + Line("1.0.0.0 - 1.0.0.9", "Town", "Area", "Zone") +
            "\r\n\t\r\n");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records.Text(0), ":::");
  EXPECT_EQ(records.Text(1), "Zone:Area:Town:1.0.0.0-1.0.0.9");
  const RecordView record = records[1];
  EXPECT_EQ(record.district, "Zone");
  EXPECT_EQ(record.region, "Area");
  EXPECT_EQ(record.city, "Town");
  EXPECT_EQ(record.range, "1.0.0.0-1.0.0.9");
}

TEST(RecordListTest, IndexesThePositionsOfEachValue) {
  const RecordList records = Parse(Line("1", "Tver", "Tverskaya", "Central") +
                                   Line("2", "Perm", "Permsky", "Volga") +
                                   Line("3", "Tver", "Tverskaya", "Central") +
                                   Line("4", "Kirov", "Kirovskaya", "Volga"));
  const auto positions = [&](Segment segment, std::string_view value) {
    const auto span = records.PositionsOf(segment, value);
    std::vector<std::string> ranges;
    for (std::uint32_t p : span) ranges.emplace_back(records[p].range);
    return ranges;
  };
  EXPECT_EQ(positions(Segment::kDistrict, "Volga"),
            (std::vector<std::string>{"4", "2"}));
  EXPECT_EQ(positions(Segment::kCity, "Tver"),
            (std::vector<std::string>{"1", "3"}));
  EXPECT_TRUE(positions(Segment::kCity, "tver").empty());
  EXPECT_TRUE(positions(Segment::kRegion, "Tver").empty());

  std::vector<std::string_view> districts = records.Values(Segment::kDistrict);
  std::sort(districts.begin(), districts.end());
  EXPECT_EQ(districts, (std::vector<std::string_view>{"Central", "Volga"}));
}

TEST(RecordListTest, EmptyTextGivesAnEmptyList) {
  const RecordList records = Parse("");
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(records.Values(Segment::kCity).empty());
  EXPECT_TRUE(records.PositionsOf(Segment::kCity, "").empty());
}

}  // namespace
}  // namespace kavrel
