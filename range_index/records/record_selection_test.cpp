/*
 * Checks selections by the text of the ranges they give. Two small record lists are parsed from
 * literals, one shared by the table of place combinations and one local to the country test. Each
 * case builds a selection, and Ranges turns its lists into a string, so one comparison covers
 * which records are chosen, their order and that none comes twice.
 */
#include "range_index/records/record_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "range_index/testing/test_support.h"
#include "range_index/text/collator.h"

namespace kavrel {
namespace {

// Two towns called Kirovsk in two regions of one district, a city of
// another district, and a capital.
const RecordList& Records() {
  // Parsed once, on first use, and kept until the program ends, as the selections point to it. The
  // two Tver records differ only in their addresses, so one place must yield both.
  static const RecordList records = testing::Parse(
      testing::Line("1.0.0.0-1.0.0.1", "Kirovsk", "Murmansk Oblast", "NW") +
      testing::Line("2.0.0.0-2.0.0.1", "Kirovsk", "Leningrad Oblast", "NW") +
      testing::Line("3.0.0.0-3.0.0.1", "Apatity", "Murmansk Oblast", "NW") +
      testing::Line("4.0.0.0-4.0.0.1", "Moscow", "Moscow", "Central") +
      testing::Line("5.0.0.0-5.0.0.1", "Tver", "Tver Oblast", "Central") +
      testing::Line("6.0.0.0-6.0.0.1", "Tver", "Tver Oblast", "Central"));
  return records;
}

// Writes a space after each range, the last one too, so expected strings end in a space and an
// empty list gives "".
std::string Ranges(const RangeList& ranges) {
  std::string text;
  ranges.ForEachPosition([&](std::uint32_t position) {
    RangeBuffer buffer;
    // The range is copied into a string at once, before `buffer` goes out of scope at the end of
    // the callback.
    text += std::string(ranges.RangeOf(position, buffer)) + " ";
  });
  return text;
}

TEST(RecordSelectionTest, CombinesPlacesAsFiltersDo) {
  using S = Segment;
  // The cases also pin down the edges: a segment given twice must not repeat records, a value in
  // no record must give nothing rather than everything, and exceptions are listed in full even
  // where nothing is taken.
  const struct {
    const char* name;
    std::vector<PlaceChoice> taken;
    std::vector<PlaceChoice> excepted;
    std::string ranges;  // taken, in record order
    std::string except;  // every record excepted
  } kCases[] = {
      {"one place",
       {{S::kCity, "Tver"}},
       {},
       "5.0.0.0-5.0.0.1 6.0.0.0-6.0.0.1 ",
       ""},
      // In record order: the Central district first.
      {"values of one segment are alternatives",
       {{S::kCity, "Apatity"}, {S::kCity, "Moscow"}},
       {},
       "4.0.0.0-4.0.0.1 3.0.0.0-3.0.0.1 ",
       ""},
      {"segments narrow each other",
       {{S::kCity, "Kirovsk"}, {S::kRegion, "Murmansk Oblast"}},
       {},
       "1.0.0.0-1.0.0.1 ",
       ""},
      {"a district without its capital",
       {{S::kDistrict, "Central"}},
       {{S::kCity, "Moscow"}},
       "5.0.0.0-5.0.0.1 6.0.0.0-6.0.0.1 ",
       "4.0.0.0-4.0.0.1 "},
      {"exceptions of any segment",
       {{S::kDistrict, "NW"}},
       {{S::kRegion, "Leningrad Oblast"}, {S::kCity, "Apatity"}},
       "1.0.0.0-1.0.0.1 ",
       "2.0.0.0-2.0.0.1 3.0.0.0-3.0.0.1 "},
      {"a value given twice counts once",
       {{S::kCity, "Tver"}, {S::kCity, "Tver"}, {S::kRegion, "Tver Oblast"}},
       {},
       "5.0.0.0-5.0.0.1 6.0.0.0-6.0.0.1 ",
       ""},
      {"no match of both",
       {{S::kCity, "Moscow"}, {S::kDistrict, "NW"}},
       {},
       "",
       ""},
      {"everything excepted",
       {{S::kDistrict, "Central"}},
       {{S::kDistrict, "Central"}},
       "",
       "4.0.0.0-4.0.0.1 5.0.0.0-5.0.0.1 6.0.0.0-6.0.0.1 "},
      {"nothing taken",
       {},
       {{S::kCity, "Tver"}},
       "",
       "5.0.0.0-5.0.0.1 6.0.0.0-6.0.0.1 "},
      {"a value in no record", {{S::kCity, "Nowhere"}}, {}, "", ""},
  };
  // Both lists are checked for each case, with its name in the message, so a failure tells which
  // combination broke.
  for (const auto& c : kCases) {
    const RecordSelection selection =
        SelectRecords(Records(), c.taken, c.excepted);
    EXPECT_EQ(Ranges(selection.Taken()), c.ranges) << c.name;
    EXPECT_EQ(Ranges(selection.Excepted()), c.except) << c.name;
  }
}

TEST(RecordSelectionTest, CountriesNarrowASelectionByFieldFour) {
  // One region of records of two countries, as a GeoIP file's border
  // region may have, and a third country elsewhere.
  const RecordList records = ParseRecordList(
      "1\t2\t1.0.0.0 - 1.0.0.1\tDE\tPassau\tBayern\tEurope\n"
      "1\t2\t2.0.0.0 - 2.0.0.1\tAT\tSchaerding\tBayern\tEurope\n"
      "1\t2\t3.0.0.0 - 3.0.0.1\tDE\tMuenchen\tBayern\tEurope\n"
      "1\t2\t4.0.0.0 - 4.0.0.1\tFR\tParis\tIDF\tEurope\n",
      Collator("C"), CountryField::kKept);
  // Takes in three of the four records, leaving out the one in Paris. Narrowing to DE must then
  // drop the AT record from among them, although all three share the region.
  const PlaceChoice bayern[] = {{Segment::kRegion, "Bayern"}};
  const struct {
    std::vector<std::string> countries;
    const char* ranges;
  } kCases[] = {
      {{"DE"}, "3.0.0.0-3.0.0.1 1.0.0.0-1.0.0.1 "},  // in record order
      {{"de"}, "3.0.0.0-3.0.0.1 1.0.0.0-1.0.0.1 "},  // case ignored
      {{"AT", "FR"}, "2.0.0.0-2.0.0.1 "},            // FR lies outside Bayern
      {{"XX"}, ""},
  };
  for (const auto& c : kCases) {
    // The country filter is applied to an existing selection, so it can only take records away:
    // asking for AT and FR gives the AT record alone.
    EXPECT_EQ(Ranges(SelectRecords(records, bayern, {})
                         .OfCountries(c.countries)
                         .Taken()),
              c.ranges)
        << c.countries.front();
  }
  // Starting from all records, FR is now within reach. The countries are given as FR, AT, yet the
  // AT range comes first, since the result follows record order and not the order of the argument.
  EXPECT_EQ(Ranges(SelectAllRecords(records, {})
                       .OfCountries(std::vector<std::string>{"FR", "AT"})
                       .Taken()),
            "2.0.0.0-2.0.0.1 4.0.0.0-4.0.0.1 ");
}

}  // namespace
}  // namespace kavrel
