/*
 * Checks which records SelectRanges picks from one small list, and in what order. The fixture
 * parses five lines in which a city repeats across regions, changes only in case, holds a colon or
 * is missing. Each test compares the picked range texts with those it expects.
 */
#include "range_index/records/range_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

using testing::Line;
using testing::Parse;

std::vector<std::string> Ranges(const RangeList& ranges) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < ranges.size(); ++i) texts.emplace_back(ranges[i]);
  return texts;
}

class RangeSelectionTest : public ::testing::Test {
 protected:
  const RecordList records_ =
      Parse(Line("3.0.0.0 - 3.0.0.9", "Kirov", "Kirovskaya", "Volga") +
            Line("1.0.0.0 - 1.0.0.9", "Kirov", "Kaluzhskaya", "Central") +
            Line("2.0.0.0 - 2.0.0.9", "Ost:Brin", "Area", "Zone") +
            Line("4.0.0.0 - 4.0.0.9", "KIROV", "Kirovskaya", "Volga") +
            "\r\n1\t2\t\tXY\r\n");
};

TEST_F(RangeSelectionTest, PicksACityOfTwoRegionsInRecordOrder) {
  EXPECT_EQ(Ranges(SelectRanges(records_, Segment::kCity, "Kirov")),
            (std::vector<std::string>{"1.0.0.0-1.0.0.9", "3.0.0.0-3.0.0.9"}));
}

TEST_F(RangeSelectionTest, MatchesExactlyAndByTheRightSegment) {
  EXPECT_EQ(Ranges(SelectRanges(records_, Segment::kCity, "KIROV")),
            (std::vector<std::string>{"4.0.0.0-4.0.0.9"}));
  EXPECT_TRUE(SelectRanges(records_, Segment::kCity, "kirov").empty());
  EXPECT_TRUE(SelectRanges(records_, Segment::kDistrict, "Kirov").empty());
  EXPECT_EQ(Ranges(SelectRanges(records_, Segment::kDistrict, "Volga")),
            (std::vector<std::string>{"3.0.0.0-3.0.0.9", "4.0.0.0-4.0.0.9"}));
}

TEST_F(RangeSelectionTest, AValueWithAColonSelectsItsOwnLines) {
  // A colon also separates the parts of a record's text, but RunsOf compares names whole.
  EXPECT_EQ(Ranges(SelectRanges(records_, Segment::kCity, "Ost:Brin")),
            (std::vector<std::string>{"2.0.0.0-2.0.0.9"}));
}

TEST_F(RangeSelectionTest, TheEmptyValueSelectsRecordsLackingTheSegment) {
  // The last line of the fixture has no names and no range, so the pick holds one empty text and
  // is not itself empty.
  EXPECT_EQ(Ranges(SelectRanges(records_, Segment::kRegion, "")),
            (std::vector<std::string>{""}));
}

TEST_F(RangeSelectionTest, JoinsTheRangesOnePerLine) {
  EXPECT_EQ(SelectRanges(records_, Segment::kCity, "Kirov").JoinLines(),
            "1.0.0.0-1.0.0.9\n3.0.0.0-3.0.0.9\n");
  EXPECT_EQ(RangeList().JoinLines(), "");
}

}  // namespace
}  // namespace kavrel
