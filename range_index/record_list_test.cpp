/*
 * Builds small record lists from text and reads them back by position, by the runs of positions
 * that hold a value and by distinct values, with expected positions following the sorted order of
 * the records rather than the order of the lines.
 */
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
  // The line holding a lone tab is not empty, so it makes a record of four empty parts, whose text
  // ":::" sorts first; the blank lines make none.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records.Text(0), ":::");
  EXPECT_EQ(records.Text(1), "Zone:Area:Town:1.0.0.0-1.0.0.9");
  const RecordView record = records[1];
  EXPECT_EQ(record.district, "Zone");
  EXPECT_EQ(record.region, "Area");
  EXPECT_EQ(record.city, "Town");
  EXPECT_EQ(record.range, "1.0.0.0-1.0.0.9");
}

TEST(RecordListTest, IndexesTheRecordsOfEachValue) {
  const RecordList records = Parse(Line("1", "Tver", "Tverskaya", "Central") +
                                   Line("2", "Perm", "Permsky", "Volga") +
                                   Line("3", "Tver", "Tverskaya", "Central") +
                                   Line("4", "Kirov", "Kirovskaya", "Volga"));
  // Walks each run from start up to, but not including, start + length and collects the ranges,
  // which serve here as the numbers of the input lines.
  const auto positions = [&](Segment segment, std::string_view value) {
    std::vector<std::string> ranges;
    for (const RecordRun& run : records.RunsOf(segment, value)) {
      for (std::uint32_t p = run.start; p < run.start + run.length; ++p) {
        ranges.emplace_back(records[p].range);
      }
    }
    return ranges;
  };
  // The Volga records stand together in the order of their regions: Kirovskaya (range 4) before
  // Permsky (range 2).
  EXPECT_EQ(positions(Segment::kDistrict, "Volga"),
            (std::vector<std::string>{"4", "2"}));
  EXPECT_EQ(positions(Segment::kCity, "Tver"),
            (std::vector<std::string>{"1", "3"}));
  // A lookup heeds case and stays within the segment asked for: Tver is a city here, not a region.
  EXPECT_TRUE(positions(Segment::kCity, "tver").empty());
  EXPECT_TRUE(positions(Segment::kRegion, "Tver").empty());

  std::vector<std::string_view> districts = records.Values(Segment::kDistrict);
  std::sort(districts.begin(), districts.end());
  EXPECT_EQ(districts, (std::vector<std::string_view>{"Central", "Volga"}));
}

TEST(RecordListTest, IndexesRunsOfConsecutiveRecords) {
  // Town and TOWN interleave, so each takes two runs; d takes one.
  const RecordList records = Parse(Line("1.0.0.2-1.0.0.2", "Town", "r", "d") +
                                   Line("1.0.0.1-1.0.0.1", "TOWN", "r", "d") +
                                   Line("1.0.0.3-1.0.0.3", "TOWN", "r", "d") +
                                   Line("1.0.0.4-1.0.0.4", "Town", "r", "d"));
  const auto runs = [&](Segment segment, std::string_view value) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (const RecordRun& run : records.RunsOf(segment, value)) {
      pairs.emplace_back(run.start, run.length);
    }
    return pairs;
  };
  using Runs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  // The city names differ only in case, so the ranges decide the order: TOWN .1, Town .2, TOWN .3
  // and Town .4 take positions 0 to 3.
  EXPECT_EQ(runs(Segment::kDistrict, "d"), (Runs{{0, 4}}));
  EXPECT_EQ(runs(Segment::kCity, "TOWN"), (Runs{{0, 1}, {2, 1}}));
  EXPECT_EQ(runs(Segment::kCity, "Town"), (Runs{{1, 1}, {3, 1}}));
}

TEST(RecordListTest, EmptyTextGivesAnEmptyList) {
  const RecordList records = Parse("");
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(records.Values(Segment::kCity).empty());
  // Without records even the empty value has no run.
  EXPECT_TRUE(records.RunsOf(Segment::kCity, "").empty());
}

}  // namespace
}  // namespace kavrel
