/*
 * Checks that IPv6 lines are split from the other records when a text is parsed, yet share one set
 * of places with them, so that a pick by place yields the ranges of both families. One small list
 * is parsed once and serves the tests of parsing and of picking; the country test parses its own,
 * as it needs the country field kept. Selections are flattened to strings, so that one comparison
 * covers both which ranges came out and in what order.
 */
#include "range_index/records/ipv6_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "range_index/records/record_selection.h"
#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

// Lines of both families: Tver's IPv6 lines out of address order, a town
// of IPv6 lines alone, and ranges that read as neither family.
const RecordList& Records() {
  // Parsed on the first call and then shared, so a new line here changes the expectations of each
  // test that calls this. The second Tver line has an uppercase DB8 and no blanks around its dash;
  // the expected texts don't show that, since IPv6 ranges are kept in binary and formatted anew.
  static const RecordList records = testing::Parse(
      testing::Line("2001:db8:2:: - 2001:db8:2::ff", "Tver", "Tver Oblast",
                    "Central") +
      testing::Line("5.0.0.0-5.0.0.1", "Tver", "Tver Oblast", "Central") +
      testing::Line("2001:DB8:1::-2001:db8:1::1", "Tver", "Tver Oblast",
                    "Central") +
      testing::Line("4.0.0.0-4.0.0.1", "Moscow", "Moscow", "Central") +
      testing::Line("2a00::-2a00::ffff", "Moscow", "Moscow", "Central") +
      testing::Line("2a01:: - 2a01::1", "Kirovsk", "Murmansk Oblast", "NW") +
      testing::Line("2a02::-2a02::1", "Apatity", "Murmansk Oblast", "NW") +
      testing::Line("2a02::2-2a02::1", "Apatity", "Murmansk Oblast", "NW") +
      testing::Line("10.0.0.1-::1", "Apatity", "Murmansk Oblast", "NW"));
  return records;
}

// Each range is followed by a blank, the last one too, so expected texts end in a blank and an
// empty selection gives "".
std::string Ipv4Texts(const RangeList& ranges) {
  std::string text;
  ranges.ForEachPosition([&](std::uint32_t position) {
    RangeBuffer buffer;
    text += std::string(ranges.RangeOf(position, buffer)) + " ";
  });
  return text;
}

std::string Ipv6Texts(const std::vector<Ipv6Range>& ranges) {
  std::string text;
  for (const Ipv6Range& range : ranges) {
    text += FormatIpv6Address(range.first) + "-" +
            FormatIpv6Address(range.last) + " ";
  }
  return text;
}

TEST(Ipv6RecordsTest, Ipv6LinesLeaveTheRecordsAndKeepTheirPlaces) {
  const RecordList& records = Records();
  // A last address before the first, or ends of both families, read as
  // neither: they stay records, as lines that the count cannot read.
  EXPECT_EQ(testing::Texts(records),
            (std::vector<std::string>{
                "Central:Moscow:Moscow:4.0.0.0-4.0.0.1",
                "Central:Tver Oblast:Tver:5.0.0.0-5.0.0.1",
                "NW:Murmansk Oblast:Apatity:10.0.0.1-::1",
                "NW:Murmansk Oblast:Apatity:2a02::2-2a02::1",
            }));
  // Tver has two, and Moscow, Kirovsk and Apatity one each; with the four records above, that
  // accounts for all nine lines.
  EXPECT_EQ(records.ipv6().size(), 5u);
  // The town of IPv6 lines alone is listed.
  EXPECT_EQ(
      records.Values(Segment::kCity),
      (std::vector<std::string_view>{"Apatity", "Kirovsk", "Moscow", "Tver"}));
}

TEST(Ipv6RecordsTest, PicksTakeThePlacesIpv6RangesInAddressOrder) {
  using S = Segment;
  // Choices in different segments must all hold: Tver with NW matches no place. The excepted
  // ranges are listed even when nothing is taken, as the last case shows.
  const struct {
    const char* name;
    std::vector<PlaceChoice> taken;
    std::vector<PlaceChoice> excepted;
    std::string ipv4;
    std::string ipv6;
    std::string ipv6_excepted;
  } kCases[] = {
      {"one city",
       {{S::kCity, "Tver"}},
       {},
       "5.0.0.0-5.0.0.1 ",
       "2001:db8:1::-2001:db8:1::1 2001:db8:2::-2001:db8:2::ff ",
       ""},
      {"a district without its capital",
       {{S::kDistrict, "Central"}},
       {{S::kCity, "Moscow"}},
       "5.0.0.0-5.0.0.1 ",
       "2001:db8:1::-2001:db8:1::1 2001:db8:2::-2001:db8:2::ff ",
       "2a00::-2a00::ffff "},
      {"segments narrow each other",
       {{S::kDistrict, "NW"}, {S::kCity, "Kirovsk"}},
       {},
       "",
       "2a01::-2a01::1 ",
       ""},
      {"a town of IPv6 lines alone",
       {{S::kCity, "Kirovsk"}},
       {},
       "",
       "2a01::-2a01::1 ",
       ""},
      {"no match of both",
       {{S::kCity, "Tver"}, {S::kDistrict, "NW"}},
       {},
       "",
       "",
       ""},
      {"nothing taken",
       {},
       {{S::kCity, "Tver"}},
       "",
       "",
       "2001:db8:1::-2001:db8:1::1 2001:db8:2::-2001:db8:2::ff "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const RecordSelection selection =
        SelectRecords(Records(), c.taken, c.excepted);
    EXPECT_EQ(Ipv4Texts(selection.Taken()), c.ipv4);
    EXPECT_EQ(Ipv6Texts(selection.Ipv6Taken()), c.ipv6);
    EXPECT_EQ(Ipv6Texts(selection.Ipv6Excepted()), c.ipv6_excepted);
  }
  // Here the choice is what to leave out: all ranges but Moscow's 2a00:: come back, merged across
  // three places by address.
  const PlaceChoice moscow[] = {{S::kCity, "Moscow"}};
  EXPECT_EQ(Ipv6Texts(SelectAllRecords(Records(), moscow).Ipv6Taken()),
            "2001:db8:1::-2001:db8:1::1 2001:db8:2::-2001:db8:2::ff "
            "2a01::-2a01::1 2a02::-2a02::1 ");
  const PlaceChoice central[] = {{S::kDistrict, "Central"}};
  EXPECT_EQ(Ipv6Texts(SelectRecords(Records(), central, {})
                          .Narrowed(S::kCity, "Moscow")
                          .Ipv6Taken()),
            "2a00::-2a00::ffff ");
}

TEST(Ipv6RecordsTest, CountriesNarrowTheIpv6RangesToo) {
  // Fields 4 to 7 are country, city, region and district. With kKept the country becomes part of a
  // place's key; the two AT lines share one place, though their families differ.
  const RecordList records = ParseRecordList(
      "1\t2\t2001:db8::-2001:db8::1\tDE\tPassau\tBayern\tEurope\n"
      "1\t2\t2001:db9::-2001:db9::1\tAT\tSchaerding\tBayern\tEurope\n"
      "1\t2\t1.0.0.0-1.0.0.1\tAT\tSchaerding\tBayern\tEurope\n",
      Collator("C"), CountryField::kKept);
  // Lowercase on purpose: it has to match the AT of the text.
  const std::vector<std::string> austria = {"at"};
  const RecordSelection selection =
      SelectAllRecords(records, {}).OfCountries(austria);
  EXPECT_EQ(Ipv4Texts(selection.Taken()), "1.0.0.0-1.0.0.1 ");
  EXPECT_EQ(Ipv6Texts(selection.Ipv6Taken()), "2001:db9::-2001:db9::1 ");
}

}  // namespace
}  // namespace kavrel
