#include "range_index/records/record_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "range_index/records/category_list.h"
#include "range_index/records/range_selection.h"
#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

using testing::Line;
using testing::Parse;
using testing::Texts;

TEST(RecordListTest, HoldsOneRecordPerNonEmptyLine) {
  const RecordList records =
      Parse("\r\n" + Line("1.0.0.0 - 1.0.0.9", "Town", "Area", "Zone") +
            "\r\n\t\r\n");
  // A line of one tab counts as not empty and gives a record with four empty parts, which sorts
  // first; lines with nothing before their end give none.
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
  const auto positions = [&](Segment segment, std::string_view value) {
    std::vector<std::string> ranges;
    for (const RecordRun& run : records.RunsOf(segment, value)) {
      for (std::uint32_t p = run.start; p < run.start + run.length; ++p) {
        ranges.emplace_back(records[p].range);
      }
    }
    return ranges;
  };
  // Within Volga, the region Kirovskaya sorts before Permsky, so range 4 precedes range 2.
  EXPECT_EQ(positions(Segment::kDistrict, "Volga"),
            (std::vector<std::string>{"4", "2"}));
  EXPECT_EQ(positions(Segment::kCity, "Tver"),
            (std::vector<std::string>{"1", "3"}));
  // Lookups match case and the whole name: the region is Tverskaya, so Tver finds nothing there.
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
  // The two spellings tie in the record order, so the ranges decide it: TOWN, Town, TOWN, Town at
  // positions 0 to 3. The district's run goes on across each change of city.
  EXPECT_EQ(runs(Segment::kDistrict, "d"), (Runs{{0, 4}}));
  EXPECT_EQ(runs(Segment::kCity, "TOWN"), (Runs{{0, 1}, {2, 1}}));
  EXPECT_EQ(runs(Segment::kCity, "Town"), (Runs{{1, 1}, {3, 1}}));
}

// A large list's runs are found in parts at once, runs going on from one
// part into the next: they are those that one scan of the records finds,
// ascending for each value.
TEST(RecordListTest, IndexesTheRunsOfALargeListAsOneScanWould) {
  std::string text;
  for (int i = 0; i < 300'000; ++i) {
    const int town = i % 7 < 4 ? 0 : i % 5;  // one town of most records
    text +=
        Line("1." + std::to_string(i / 65536) + "." +
                 std::to_string(i / 256 % 256) + "." + std::to_string(i % 256),
             (i % 3 == 0 ? "TOWN" : "Town") + std::to_string(town),
             "r" + std::to_string(i % 2), "d");
  }
  const RecordList records = Parse(text);
  for (const Segment segment :
       {Segment::kCity, Segment::kRegion, Segment::kDistrict}) {
    SCOPED_TRACE(static_cast<int>(segment));
    const auto value_at = [&](std::size_t i) {
      const RecordView record = records[i];
      return std::string(segment == Segment::kCity     ? record.city
                         : segment == Segment::kRegion ? record.region
                                                       : record.district);
    };
    std::map<std::string, std::vector<std::pair<std::uint32_t, std::uint32_t>>>
        scanned;
    for (std::size_t i = 0; i < records.size();) {
      const std::string value = value_at(i);
      std::size_t end = i + 1;
      while (end < records.size() && value_at(end) == value) ++end;
      scanned[value].emplace_back(i, end - i);
      i = end;
    }
    ASSERT_EQ(records.Values(segment).size(), scanned.size());
    for (const auto& [value, runs] : scanned) {
      std::vector<std::pair<std::uint32_t, std::uint32_t>> indexed;
      for (const RecordRun& run : records.RunsOf(segment, value)) {
        indexed.emplace_back(run.start, run.length);
      }
      EXPECT_EQ(indexed, runs) << value;
    }
  }
}

// Field 4, the country, is kept only when asked for, line by line: the same
// names with another country stay apart, and the record order is the same
// as without it.
TEST(RecordListTest, KeepsEachLinesCountryOnlyWhenAsked) {
  const std::string bytes = Line("1.0.0.1-1.0.0.1", "Town", "r", "d") +
                            "1\t2\t1.0.0.2-1.0.0.2\tUA\tTown\tr\td\r\n" +
                            "1\t2\t1.0.0.3-1.0.0.3\tRussia\tTown\tr\td\r\n" +
                            Line("1.0.0.4-1.0.0.4", "Town", "r", "d") +
                            "1\t2\t1.0.0.5-1.0.0.5\r\n" +
                            "1\t2\t1.0.0.6-1.0.0.6\t\tTown\tr\td\n";
  const RecordList kept =
      ParseRecordList(bytes, Collator("C"), CountryField::kKept);
  const RecordList dropped = Parse(bytes);
  // Must hold before the loop, which uses one index for both lists.
  ASSERT_EQ(Texts(kept), Texts(dropped));
  std::vector<std::pair<std::string, std::string>> countries;
  for (size_t i = 0; i < kept.size(); ++i) {
    countries.emplace_back(kept[i].range, kept.CountryOf(i));
    EXPECT_EQ(dropped.CountryOf(i), "") << i;
  }
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The record without names comes first. The others are in range order, with an empty country
  // last, so the country has no say in the order.
  EXPECT_EQ(countries, (Pairs{{"1.0.0.5-1.0.0.5", ""},
                              {"1.0.0.1-1.0.0.1", "RU"},
                              {"1.0.0.2-1.0.0.2", "UA"},
                              {"1.0.0.3-1.0.0.3", "Russia"},
                              {"1.0.0.4-1.0.0.4", "RU"},
                              {"1.0.0.6-1.0.0.6", ""}}));
  // Town is split over four places, one for each country, but a run is cut where the name changes
  // and not the place, so all five records make one run.
  EXPECT_EQ(kept.RunsOf(Segment::kCity, "Town").size(), 1u);
}

// Fields 8 and 9 give each place a location when asked for, whatever
// order the records take: lines short of them or with more fields after
// them read as well; they are no part of the place.
TEST(RecordListTest, KeepsEachPlacesLocationWhenAsked) {
  const std::string bytes =
      "1\t2\t1.0.0.5-1.0.0.5\tRU\tTown\tr\td\t55.75\t37.62\n"
      "1\t2\t1.0.0.1-1.0.0.1\tRU\tTown\tr\td\t55.75\t37.62\textra\r\n"
      "1\t2\t1.0.0.3-1.0.0.3\tRU\tTown\tr\td\t10\n"
      "1\t2\t1.0.0.6-1.0.0.6\tRU\tTown\tr\td\tnorth\t1e400\n"
      "1\t2\t1.0.0.7-1.0.0.7\tRU\tTown\tr\td\t0\t0\n"
      "1\t2\t1.0.0.2-1.0.0.2\tRU\tTown\tr\td\t-91\t10\n"
      "1\t2\t1.0.0.9-1.0.0.9\tRU\tAlpha\tr\td\t1\t179\n"
      "1\t2\t1.0.0.8-1.0.0.8\tRU\tAlpha\tr\td\t3\t-179\n"
      "1\t2\t1.0.0.4-1.0.0.4\tRU\tNowhere\tr\n";
  const RecordList kept =
      ParseRecordList(bytes, Collator("C"), CountryField::kKeptWithLocation);
  ASSERT_EQ(testing::Texts(kept), testing::Texts(Parse(bytes)));
  // Town, Alpha and Nowhere: lines with other coordinates, or with none, still share the place of
  // their names.
  EXPECT_EQ(kept.place_count(), 3u);
  for (size_t i = 0; i < kept.size(); ++i) {
    // The location belongs to the place, so a line without usable coordinates reports what the
    // other lines of its place gave.
    const std::optional<Location> location = kept.LocationOf(i);
    const std::string_view city = kept[i].city;
    SCOPED_TRACE(std::string(city));
    if (city == "Town") {
      // The lines that give one (not "north", 1e400, 0 0 or -91) agree:
      // theirs, exactly.
      EXPECT_EQ(location, (Location{55.75, 37.62}));
    } else if (city == "Alpha") {
      // Across the 180th meridian, not at 0.
      ASSERT_TRUE(location);
      // The latitudes 1 and 3 average to about 2. The longitudes 179 and -179 meet at 180, which
      // may come out with either sign.
      EXPECT_NEAR(location->latitude, 2.0, 0.01);
      EXPECT_NEAR(std::fabs(location->longitude), 180.0, 0.01);
    } else {
      EXPECT_EQ(location, std::nullopt);
    }
  }
  EXPECT_FALSE(
      ParseRecordList(bytes, Collator("C"), CountryField::kKept).LocationOf(0));
}

TEST(RecordListTest, EmptyTextGivesAnEmptyList) {
  // This list has a block that holds no records, unlike a default or moved-from list, whose
  // contents_ is null. Its starts still hold one zero, so BuildIndex can read their last entry.
  const RecordList records = Parse("");
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(records.Values(Segment::kCity).empty());
  EXPECT_TRUE(records.RunsOf(Segment::kCity, "").empty());
}

// What the window keeps of a record list: its three category lists, and the
// ranges and text of a pick of each list's first value.
struct Handouts {
  std::vector<CategoryList> lists;
  std::vector<RangeList> picks;

  // The lists and picks view the records' block, so Read may be called only while that block
  // lives. Each category list needs at least one entry, since at(0) is taken.
  Handouts(const RecordList& records, const Collator& collator) {
    for (const auto& [field, segment] :
         {std::pair{Field::kCity, Segment::kCity},
          std::pair{Field::kRegion, Segment::kRegion},
          std::pair{Field::kDistrict, Segment::kDistrict}}) {
      lists.push_back(BuildCategoryList(records, field, collator));
      picks.push_back(SelectRanges(records, segment, lists.back().at(0)));
    }
  }

  // Copies of everything the views show.
  std::vector<std::string> Read() const {
    std::vector<std::string> texts;
    for (const CategoryList& list : lists) {
      texts.insert(texts.end(), list.begin(), list.end());
    }
    for (const RangeList& pick : picks) texts.push_back(pick.JoinLines());
    return texts;
  }
};

// Well-formed, odd (blanks, four-digit numbers, other separators) and
// unreadable ranges, read many at once as one by one, over the whole list
// and parts of it.
TEST(RecordListTest, ReadsManyAddressRangesAsOneByOne) {
  const RecordList records =
      Parse(Line("1.2.3.4-1.2.3.9", "a", "r", "d") +
            Line(" 10.0.0.0 - 10.0.0.255 ", "b", "r", "d") +
            Line("0001.2.3.4-1.2.3.5", "c", "r", "d") +
            Line("1,2,3,4-1,2,3,9", "c", "r", "d") +
            Line("1.2.3.4-1.2.3.256", "d", "r", "d") +
            Line("192.168.100.100-192.168.100.200", "e", "r", "d") +
            Line("", "f", "r", "d") + Line("5.5.5.5-5.5.5.4", "g", "r", "d"));
  // The whole list, a part that begins and ends inside it, and an empty part, which must make no
  // call.
  for (const auto& [begin, end] :
       {std::pair<std::size_t, std::size_t>{0, records.size()},
        {2, 5},
        {3, 3}}) {
    std::vector<std::pair<std::size_t, AddressRange>> expected;
    RangeBuffer buffer;
    for (std::size_t i = begin; i < end; ++i) {
      if (auto range = records.AddressRangeOf(i, buffer)) {
        expected.emplace_back(i, *range);
      }
    }
    std::vector<std::pair<std::size_t, AddressRange>> read;
    records.ForEachAddressRange(begin, end,
                                [&read](std::size_t index, AddressRange range) {
                                  read.emplace_back(index, range);
                                });
    EXPECT_EQ(read, expected) << begin << " to " << end;
  }
  // Comparing two readings would not show it if both gave nothing, so the count is fixed too: five
  // of the eight ranges read, and three are passed over without a call.
  std::size_t read = 0;
  records.ForEachAddressRange(0, records.size(),
                              [&read](std::size_t, AddressRange) { ++read; });
  EXPECT_EQ(read, 5u);
}

// Short names fit inside a string object itself; views into them must
// survive a move of the list that holds them, and the source being reused
// and destroyed after it.
TEST(RecordListTest, ViewsSurviveAMoveOfTheList) {
  // The cases differ in where the bytes may lie: short names, several places, empty names, a range
  // that does not pack and stays text, and a name too long for the string object itself.
  const struct {
    const char* name;
    std::string bytes;
  } kCases[] = {
      {"one short place",
       "A\tB\t10.0.0.0 - 10.0.0.255\tXY\tTown\tArea\tZone\tExtra"},
      {"two places", Line("1.0.0.0-1.0.0.9", "a", "b", "c") +
                         Line("2.0.0.0-2.0.0.1", "d", "e", "f")},
      {"empty names", Line("3.0.0.0-3.0.0.3", "", "", "")},
      {"one odd range",
       Line("1.2.3.4-1.2.3.400000000000000000000000000000000", "T", "A", "Z")},
      {"one long name",
       Line("4.0.0.0-4.0.0.4", std::string(4000, 'L'), "Area", "Zone")},
  };
  const Collator collator("C");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const RecordList never_moved = Parse(c.bytes);
    const std::vector<std::string> expected =
        Handouts(never_moved, collator).Read();

    auto source = std::make_unique<RecordList>(Parse(c.bytes));
    // Taken before the move; these same views, not new ones, are read again below.
    const Handouts handouts(*source, collator);
    RecordList moved;
    // The block passes to the new list. The source is then filled with other names and destroyed,
    // so a view that led into the old list object would meet other text or freed memory.
    moved = std::move(*source);
    *source = Parse(Line("9.9.9.9-9.9.9.9", "xxxx", "yyyy", "zzzz"));
    source.reset();

    EXPECT_EQ(handouts.Read(), expected);
    EXPECT_EQ(Texts(moved), Texts(never_moved));
    const RecordList moved_again(std::move(moved));
    EXPECT_EQ(handouts.Read(), expected);
    // A moved-from list has a null contents_, which size() and Values() must allow for.
    EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(moved.Values(Segment::kCity).empty());
  }
}

}  // namespace
}  // namespace kavrel
