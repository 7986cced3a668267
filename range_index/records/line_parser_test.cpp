/*
 * Feeds texts to LineParser in chosen pieces and checks the records, places, code page and
 * locations that come out. ParseInPieces does the feeding, and RecordTexts turns a parse into
 * plain strings, so that most expectations compare lists of text. A table of line rules is parsed
 * whole, then with one cut at each offset, then a byte at a time. The tests after it cover shared
 * places, length limits and code pages, and the last compares whole and bytewise parses of
 * generated texts.
 */
#include "range_index/records/line_parser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "range_index/base/error.h"

namespace kavrel {
namespace {

using namespace std::string_literals;

// The records of a parse as "district:region:city:range", in file order.
std::vector<std::string> RecordTexts(const ParsedLines& parsed) {
  std::vector<std::string> texts;
  for (const RawRecord& record : parsed.records) {
    const PlaceNames names = parsed.NamesOf(record.place);
    std::string range;
    // A range is held in one of two forms: packed into the record itself, or as text that the
    // parse keeps and OddText looks up. Unpacking is right only for the first.
    if (!record.packed()) {
      range = parsed.OddText(record);
    } else {
      // UnpackRange writes through a bare pointer and cannot grow the string, so the string must
      // have its full length first.
      range.resize(PackedLength(record.range));
      UnpackRange(record.range, range.data());
    }
    texts.push_back(std::string(names.district) + ":" +
                    std::string(names.region) + ":" + std::string(names.city) +
                    ":" + range);
  }
  return texts;
}

// Cuts are offsets into the whole text, in rising order and none past its end: {10, 13} feeds
// bytes 0 to 9, 10 to 12, then the rest. A cut below the one before would wrap the unsigned length
// and feed bytes twice. With no cuts the text goes in as one piece.
ParsedLines ParseInPieces(std::string_view bytes,
                          const std::vector<size_t>& cuts) {
  LineParser parser;
  size_t start = 0;
  for (size_t cut : cuts) {
    parser.Feed(bytes.substr(start, cut - start));
    start = cut;
  }
  // Runs even when the last cut is the end of the text, so the parser then gets an empty piece.
  parser.Feed(bytes.substr(start));
  return parser.Finish();
}

// The bytes are a std::string rather than a C string because some cases hold zero bytes.
struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> records;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw contents.
void PrintTo(const LineCase& test, std::ostream* out) { *out << test.name; }

class LineRulesTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRulesTest, GivesTheRecordsOfTheLines) {
  const LineCase& test = GetParam();
  EXPECT_EQ(RecordTexts(ParseInPieces(test.bytes, {})), test.records);
}

// A piece may end anywhere, also inside a CRLF or a field.
TEST_P(LineRulesTest, DoesNotDependOnWhereThePiecesEnd) {
  const LineCase& test = GetParam();
  // Both ends are included, so an empty first piece and an empty last piece are tried as well.
  for (size_t cut = 0; cut <= test.bytes.size(); ++cut) {
    EXPECT_EQ(RecordTexts(ParseInPieces(test.bytes, {cut})), test.records)
        << "cut at " << cut;
  }
  std::vector<size_t> every_byte;
  // Starts at 1 and stops before the size because ParseInPieces feeds the remainder itself: three
  // bytes need only the cuts 1 and 2 to make three pieces of one byte.
  for (size_t cut = 1; cut < test.bytes.size(); ++cut) {
    every_byte.push_back(cut);
  }
  EXPECT_EQ(RecordTexts(ParseInPieces(test.bytes, every_byte)), test.records);
}

// Eight fields, of which the expected record shows four: field 3 without its blanks, and fields 5,
// 6 and 7 in reverse order. The eighth leaves no trace in it.
const std::string kWellFormed =
    "A\tB\t10.0.0.0 - 10.0.0.255\tXY\tTown\tArea\tZone\tExtra";

// Literals with a zero byte need the s suffix, since a conversion from a C string would stop at
// that byte. In "\0001" the octal escape takes three digits at most, so it is a zero byte followed
// by the character 1.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineRulesTest,
    ::testing::Values(
        LineCase{
            "WellFormed", kWellFormed, {"Zone:Area:Town:10.0.0.0-10.0.0.255"}},
        LineCase{"NoText", "", {}},
        LineCase{"LineEnds",
                 "a\tb\t1\tXY\tc1\n"
                 "a\tb\t2\tXY\tc2\r"
                 "a\tb\t3\tXY\tc3\r\n"
                 "a\tb\t4\tXY\tc4",
                 {"::c1:1", "::c2:2", "::c3:3", "::c4:4"}},
        LineCase{
            "EmptyLinesAreNotData", "\r\n\n\r\r\n1\t2\t3\n\n\r\n\r", {":::3"}},
        LineCase{"LineFeedThenCarriageReturn",
                 "1\t2\t3\n\r1\t2\t4",
                 {":::3", ":::4"}},
        LineCase{"ZeroByteEndsTheText",
                 "1\t2\t3\t4\tcity\n1\t2\t4\t4\tci\0ty\n1\t2\t5"s,
                 {"::city:3", "::ci:4"}},
        LineCase{"ZeroByteFirst", "\0001\t2\t3\n"s, {}},
        LineCase{"TabsOnly", "\t\t\t\t\t\t\t\t\n\t", {":::", ":::"}},
        LineCase{"BlanksOnlyLine", "   ", {":::"}},
        LineCase{"RangeWithoutBlanksKeepsBlanksOfLaterFields",
                 "1\t2\t10.0.0.0-10.0.0.255\tXY\tOld Town\tNew Area\tBig Zone",
                 {"Big Zone:New Area:Old Town:10.0.0.0-10.0.0.255"}},
        LineCase{"EveryBlankOfTheRangeGoes",
                 "1\t2\t 1 . 2 - 3 \tXY\tc",
                 {"::c:1.2-3"}},
        LineCase{"ColonsStayInsideTheirName",
                 "1\t2\t10.0.0.0 - 10.0.0.255\tXY\tOst:Brin\tArea\tZone",
                 {"Zone:Area:Ost:Brin:10.0.0.0-10.0.0.255"}},
        LineCase{"FieldFourOfAnyLength",
                 "1\t2\t1.0.0.0 - 1.0.0.1\tX\tc\tr\td\n"
                 "1\t2\t1.0.0.0 - 1.0.0.2\tXYZ\tc\tr\td\n"
                 "1\t2\t1.0.0.0 - 1.0.0.3\t\tc\tr\td",
                 {"d:r:c:1.0.0.0-1.0.0.1", "d:r:c:1.0.0.0-1.0.0.2",
                  "d:r:c:1.0.0.0-1.0.0.3"}},
        LineCase{
            "MissingFieldsAreEmpty",
            "1\t2\t3\n1\t2\t3\tXY\tc\n1\t2\t3\tXY\tc\tr\n1\t2\t3\tXY\tc\tr\t",
            {":::3", "::c:3", ":r:c:3", ":r:c:3"}},
        LineCase{"SevenFieldsRunToTheLineEnd",
                 "1\t2\t3\tXY\tc\tr\td d",
                 {"d d:r:c:3"}},
        LineCase{"FieldsAfterSevenAreDropped",
                 "1\t2\t3\tXY\tc\tr\td\te\tf\tg\r\n",
                 {"d:r:c:3"}}),
    [](const ::testing::TestParamInfo<LineCase>& info) {
      // GoogleTest makes this part of the test's name, so case names must be unique and hold only
      // letters, digits and underscores.
      return std::string(info.param.name);
    });

TEST(LineParserTest, SharesOnePlaceBetweenLinesOfTheSamePlace) {
  const ParsedLines parsed = ParseInPieces(
      "1\t2\t1\tXY\tc\tr\td\n1\t2\t2\tXY\tx\tr\td\n1\t2\t3\tXY\tc\tr\td\n", {});
  ASSERT_EQ(parsed.records.size(), 3u);
  EXPECT_EQ(parsed.places.size(), 2u);
  EXPECT_EQ(parsed.records[0].place, parsed.records[2].place);
  EXPECT_NE(parsed.records[0].place, parsed.records[1].place);
}

TEST(LineParserTest, RefusesANameLongerThanAMegabyte) {
  // Exactly the limit is still accepted; the second text goes one byte over it.
  const std::string name(kMaxNameLength, 'n');
  EXPECT_EQ(RecordTexts(ParseInPieces("1\t2\t3\tXY\t" + name, {})),
            (std::vector<std::string>{"::" + name + ":3"}));
  try {
    // The district starts at offset 13, so the cut leaves 1,048,563 of its bytes in the first
    // piece and 14 in the second. Neither piece holds too long a name alone: the length must be
    // counted across them.
    ParseInPieces("1\t2\t3\tXY\tc\tr\t" + name + "n", {kMaxNameLength});
    // Reached only when nothing was thrown; without it the test would pass in silence.
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(),
                 "The database holds a city, region or district longer than "
                 "1048576 bytes");
  }
}

// Without blanks the first range has 29 characters and packs; the second has 32 and must be kept
// as text.
TEST(LineParserTest, PacksTheLongestWellFormedRange) {
  const ParsedLines parsed = ParseInPieces(
      "1\t2\t255.255.255.0 - 255.255.255.255\tRU\tc\n"
      "1\t2\t255.255.255.255 - 255.255.255.2555\tRU\tc\n",
      {});
  ASSERT_EQ(parsed.records.size(), 2u);
  EXPECT_TRUE(parsed.records[0].packed());
  EXPECT_FALSE(parsed.records[1].packed());
}

TEST(LineParserTest, KeepsLongRangesWhole) {
  // The digits start at offset 6, so the cuts at 9 and 50,000 both fall inside them, and the one
  // at 100,020 splits the RU of the second line. That line's empty range shows that nothing of the
  // long one is carried over.
  const std::string digits(100'000, '7');
  EXPECT_EQ(RecordTexts(ParseInPieces("1\t2\t1 " + digits + " 2\tRU\tc\n" +
                                          "1\t2\t\tRU\tc\n1\t2\t" +
                                          digits.substr(0, 40),
                                      {9, 50'000, 100'020})),
            (std::vector<std::string>{"::c:1" + digits + "2",
                                      "::c:", ":::" + digits.substr(0, 40)}));
}

// Every byte counts, whatever its field and wherever the pieces end: the
// names are checked once for each place, the other fields as they come.
TEST(LineParserTest, TellsTheCodePageOfTheWholeText) {
  // Cuts are chosen to split sequences: with nine bytes before the city, 10 falls between D0 and
  // 9C, and 13 just after E2. A cut between pieces must not matter, while a tab or line end inside
  // a sequence leaves it incomplete and so not UTF-8.
  const struct {
    const char* name;
    std::string text;
    std::vector<std::size_t> cuts;
    CodePage code_page;
  } kCases[] = {
      {"a UTF-8 city", "1\t2\t3\tXY\t\xD0\x9C", {}, CodePage::kUtf8},
      {"a windows-1251 city",
       "1\t2\t3\tXY\t\xCC\xEE",
       {},
       CodePage::kWindows1251},
      {"only before the first zero byte",
       "1\t\xD0\x9C\0\xFF"s,
       {},
       CodePage::kUtf8},
      {"a sequence cut by pieces",
       "1\t2\t3\tXY\t\xD0\x9C\t\xE2\x82\xAC\n",
       {10, 13},
       CodePage::kUtf8},
      {"a sequence cut by a tab",
       "1\t2\t3\tXY\t\xD0\t\x9C\n",
       {},
       CodePage::kWindows1251},
      {"a sequence cut by a line end",
       "1\t2\xD0\n\x9C\t3\n",
       {},
       CodePage::kWindows1251},
      {"in a dropped field", "1\t2\t3\tX\xFF\tc\n", {}, CodePage::kWindows1251},
      {"in the coordinates",
       "1\t2\t3\tXY\tc\tr\td\t5\xFF\n",
       {},
       CodePage::kWindows1251},
      {"a sequence cut by pieces in the coordinates",
       "1\t2\t3\tXY\tc\tr\td\t\xE2\x82\xAC\n",
       {16, 17},
       CodePage::kUtf8},
      {"a place met again",
       "1\t2\t3\tXY\t\xCC\n1\t2\t3\tXY\t\xCC\n",
       {},
       CodePage::kWindows1251},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ParseInPieces(c.text, c.cuts).code_page, c.code_page) << c.name;
  }
}

// Lines that lie whole in a piece are read apart from those that do not: a
// text read in one piece must give exactly what it gives read a byte at a
// time, whatever its lines hold.
TEST(LineParserTest, ReadsLinesWholeAsItReadsThemByteByByte) {
  const std::vector<std::string> ranges = {"1.2.3.0 - 1.2.3.255",
                                           "10.0.0.0-10.255.255.255",
                                           " 1 . 2 ",
                                           "10.0.0.0/8",
                                           "255.255.255.255 - 255.255.255.2555",
                                           ""};
  // The windows-1251 spelling must stay last, as it is fetched with back() below.
  const std::vector<std::string> names = {
      "Tver",
      "",
      "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
      "S\xC3\xA3o Paulo",
      "Old Town",
      "\xCC\xEE\xF1\xEA\xE2\xE0"};
  const std::vector<std::string> others = {"XY",       "",  "55.7558", "-33.9",
                                           "\xC3\xA9", "0", "x",       "5\xFF"};
  const std::vector<std::string> line_ends = {"\n", "\r\n", "\r", "\n\n"};
  const std::string windows_1251_name = names.back();
  for (const CountryField country :
       {CountryField::kDropped, CountryField::kKept,
        CountryField::kKeptWithLocation}) {
    for (std::uint32_t seed = 0; seed < 90; ++seed) {
      // Fixed seeds and plain remainders, with no library distribution, give the same texts on
      // every platform, so a failing seed can be run again.
      std::mt19937 random(seed);
      const auto pick = [&](const std::vector<std::string>& from) {
        // Mostly the first three, so that places repeat.
        const std::size_t n = random() % 4 == 0 ? from.size() : 3;
        return from[random() % std::min(n, from.size())];
      };
      // A third of the texts keep to UTF-8, a third have a byte that is not
      // UTF-8 in a field other than the names, a third anywhere: the code
      // page is checked both ways.
      const std::uint32_t kind = seed % 3;
      std::string text;
      for (int line = 0; line < 40; ++line) {
        // Most lines have nine fields, enough to reach both coordinates; about one in six has 1 to
        // 11, to try missing and surplus fields.
        const int fields = random() % 6 == 0 ? 1 + random() % 11 : 9;
        for (int field = 1; field <= fields; ++field) {
          const bool is_name = field >= 5 && field <= 7;
          std::string value = field == 3 ? pick(ranges)
                              : is_name  ? pick(names)
                                         : pick(others);
          if (kind != 2 && is_name && value == windows_1251_name) value = "";
          if (kind == 0 && value == "5\xFF") value = "5";
          text += value;
          if (field < fields) text += '\t';
        }
        text += pick(line_ends);
      }
      // The draws may never have picked the FF byte, so this line makes sure that a text of this
      // kind is not UTF-8.
      if (kind == 1) text += "1\t2\t3\t\xFF\tc\tr\td\n";
      ParsedLines whole;
      {
        LineParser parser(0, 0, country);
        parser.Feed(text);
        whole = parser.Finish();
      }
      ParsedLines bytes;
      {
        LineParser parser(0, 0, country);
        // The view points at the loop's own copy of a byte and is good only for this one call.
        for (char c : text) parser.Feed(std::string_view(&c, 1));
        bytes = parser.Finish();
      }
      SCOPED_TRACE("seed " + std::to_string(seed));
      EXPECT_EQ(RecordTexts(whole), RecordTexts(bytes));
      EXPECT_EQ(whole.names, bytes.names);
      // The loop below indexes both parses by the size of one, so a difference must end the test
      // here.
      ASSERT_EQ(whole.places.size(), bytes.places.size());
      EXPECT_EQ(whole.code_page, bytes.code_page);
      // The third kind may or may not have drawn a byte that is not UTF-8, so its two parses are
      // only compared with each other.
      if (kind < 2) {
        EXPECT_EQ(whole.code_page,
                  kind == 0 ? CodePage::kUtf8 : CodePage::kWindows1251);
      }
      for (std::uint32_t place = 0; place < whole.places.size(); ++place) {
        EXPECT_EQ(whole.CountryOf(place), bytes.CountryOf(place));
      }
      ASSERT_EQ(whole.locations.size(), bytes.locations.size());
      for (std::size_t place = 0; place < whole.locations.size(); ++place) {
        // Compared with no tolerance, and a place without a location matches only another without
        // one.
        EXPECT_EQ(whole.locations[place].Mean(), bytes.locations[place].Mean());
      }
    }
  }
}

}  // namespace
}  // namespace kavrel
