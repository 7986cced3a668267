#include "range_index/place_scan/picked_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "range_index/addresses/interval_union.h"
#include "range_index/addresses/ipv6_address.h"
#include "range_index/addresses/ipv6_union.h"
#include "range_index/records/record_list.h"
#include "range_index/records/record_selection.h"
#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

using testing::TemporaryDirectory;
using testing::ToCp1251;

// A pick's addresses as text, to compare.
struct Texts {
  std::vector<std::string> taken;
  std::vector<std::string> excepted;
  std::size_t ipv6_lines_taken = 0;
  bool file_has_ipv6 = false;
  friend bool operator==(const Texts&, const Texts&) = default;
};

void PrintTo(const Texts& texts, std::ostream* out) {
  *out << ::testing::PrintToString(texts.taken) << " less "
       << ::testing::PrintToString(texts.excepted) << ", "
       << texts.ipv6_lines_taken << " IPv6 lines"
       << (texts.file_has_ipv6 ? " (IPv6 in the file)" : "");
}

std::string TextOf(const AddressRange& range) {
  return FormatAddress(range.first) + "-" + FormatAddress(range.last);
}
std::string TextOf(const Ipv6Range& range) {
  return FormatIpv6Address(range.first) + "-" + FormatIpv6Address(range.last);
}

Texts TextsOf(const PickedLines& lines) {
  Texts texts;
  for (const auto& range : lines.ipv4_taken)
    texts.taken.push_back(TextOf(range));
  for (const auto& range : lines.ipv6_taken)
    texts.taken.push_back(TextOf(range));
  for (const auto& range : lines.ipv4_excepted) {
    texts.excepted.push_back(TextOf(range));
  }
  for (const auto& range : lines.ipv6_excepted) {
    texts.excepted.push_back(TextOf(range));
  }
  std::sort(texts.taken.begin(), texts.taken.end());
  std::sort(texts.excepted.begin(), texts.excepted.end());
  texts.ipv6_lines_taken = lines.ipv6_lines_taken;
  texts.file_has_ipv6 = lines.file_has_ipv6;
  return texts;
}

// The same pick's addresses by loading the whole file and selecting its
// records.
Texts ByLoading(const std::string& path, const PlacePick& pick) {
  const RecordList records = LoadRecordList(
      path, Collator("C"),
      pick.countries.empty() ? CountryField::kDropped : CountryField::kKept);
  constexpr Segment kSegments[] = {Segment::kDistrict, Segment::kRegion,
                                   Segment::kCity};
  std::vector<PlaceChoice> taken;
  std::vector<PlaceChoice> excepted;
  for (int i = 0; i < 3; ++i) {
    const auto choose = [&](const std::string& value) {
      const auto entry = ValueNamed(records, kSegments[i], value);
      EXPECT_TRUE(entry) << value;
      return PlaceChoice{kSegments[i], entry.value_or("")};
    };
    for (const std::string& value : pick.taken[i])
      taken.push_back(choose(value));
    for (const std::string& value : pick.excepted[i]) {
      excepted.push_back(choose(value));
    }
  }
  RecordSelection selection = SelectRecords(records, taken, excepted);
  if (!pick.countries.empty())
    selection = selection.OfCountries(pick.countries);
  PickedLines lines;
  RangeBuffer buffer;
  const RangeList ranges = selection.Taken();
  ranges.ForEachPosition([&](std::uint32_t position) {
    lines.ipv4_taken.push_back(*ranges.AddressRangeOf(position, buffer));
  });
  const RangeList out = selection.Excepted();
  out.ForEachPosition([&](std::uint32_t position) {
    lines.ipv4_excepted.push_back(*out.AddressRangeOf(position, buffer));
  });
  lines.ipv4_taken = MergeAddressRanges(std::move(lines.ipv4_taken));
  lines.ipv4_excepted = MergeAddressRanges(std::move(lines.ipv4_excepted));
  lines.ipv6_lines_taken = selection.Ipv6Taken().size();
  lines.ipv6_taken = MergeIpv6Ranges(selection.Ipv6Taken());
  lines.ipv6_excepted = MergeIpv6Ranges(selection.Ipv6Excepted());
  lines.file_has_ipv6 = !records.ipv6().empty();
  return TextsOf(lines);
}

// Lines of every shape the load reads alike: CR, LF and CRLF ends, an
// empty line, a last line without an end, blanks anywhere in field 3, a
// colon in a name, a name in several fields, lines of five to eleven
// fields, IPv6 ranges, countries in either case, a name of hundreds of
// bytes before the district's.
const std::string kMixedLines =
    "1\t2\t10.0.0.0 - 10.0.0.255\tRU\tМосква\tМосква\tЦентральный\t55\t37\n"
    "1\t2\t10.0.7.0 - 10.0.7.3\tDE\t" +
    std::string(300, 'x') +
    "\tWest\tZone\r"
    "1\t2\t10.0.1.0 - 10.0.1.255\tru\tЗеленоград\tМосква\tЦентральный\n"
    "1\t2\t2001:db8:: - 2001:db8::ffff\tRU\tМосква\tМосква\tЦентральный\r\n"
    "1\t2\t10.0.2.0-10.0.2.9\tDE\tBaři\tOst:Area\tZone\r"
    "\n"
    "1\t2\t 10.0.4.0 -10.0.4.7 \tXX\tМосква\tДругая\tЦентральный\tx\ty\tz\t1\n"
    "1\t2\t10.0.5.0 - 10.0.5.0\tRU\tЦентральный\tЦентральный\tЦентральный\n"
    "1\t2\t10.0.6.0 - 10.0.6.1\tRU\tЦентральный\n"
    "1\t2\t2001:db8:1:: - 2001:db8:1::1\tDE\tBaři\tWest\tZone\n"
    "1\t2\t10.0.3.0 - 10.0.3.255\tDE\tBaři\tWest\tZone";

PlacePick Pick(std::array<std::vector<std::string>, 3> taken,
               std::array<std::vector<std::string>, 3> excepted = {},
               std::vector<std::string> countries = {}) {
  return {std::move(taken), std::move(excepted), std::move(countries)};
}

struct PickCase {
  const char* what;
  PlacePick pick;
};

const std::vector<PickCase> kPicks = {
    {"a district", Pick({{{"Центральный"}, {}, {}}})},
    {"a district of both families", Pick({{{"Zone"}, {}, {}}})},
    {"a region", Pick({{{}, {"Москва"}, {}}})},
    {"a region with a colon", Pick({{{}, {"Ost:Area"}, {}}})},
    {"a city of a district", Pick({{{"Центральный"}, {}, {"Москва"}}})},
    {"two districts", Pick({{{"Центральный", "Zone"}, {}, {}}})},
    {"a city of several fields' name", Pick({{{}, {}, {"Центральный"}}})},
    {"a district less a city",
     Pick({{{"Центральный"}, {}, {}}}, {{{}, {}, {"Зеленоград"}}})},
    {"a city less a region", Pick({{{}, {}, {"Baři"}}}, {{{}, {"West"}, {}}})},
    {"a district of a country in another case",
     Pick({{{"Центральный"}, {}, {}}}, {}, {"ru"})},
    {"a district of two countries",
     Pick({{{"Центральный", "Zone"}, {}, {}}}, {}, {"de", "XX"})},
};

TEST(PickedLinesTest, GivesTheRangesThatLoadingAndSelectingGive) {
  const TemporaryDirectory directory;
  // The same lines in windows-1251, but for the name it has no letters for,
  // and the UTF-8 bytes of a name in a line of it, which that file's lists
  // do not show as the name.
  std::string cp1251 = kMixedLines;
  for (std::size_t at; (at = cp1251.find("Baři")) != cp1251.npos;) {
    cp1251.replace(at, 5, "Bari");
  }
  cp1251 = ToCp1251(cp1251) +
           "\n1\t2\t10.9.0.0 - 10.9.0.1\tRU\tМосква\tМосква\tЦентральный\n";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"utf8.db", kMixedLines}, {"cp1251.db", cp1251}};
  for (const auto& [name, bytes] : files) {
    const std::string path = directory.Write(name, bytes);
    for (const PickCase& pick_case : kPicks) {
      if (name == "cp1251.db" &&
          std::string(pick_case.what).find("city less") != std::string::npos) {
        continue;  // its city is not in that file
      }
      SCOPED_TRACE(name + ": " + pick_case.what);
      const std::optional<PickedLines> picked =
          ReadPickedLines(path, pick_case.pick);
      ASSERT_TRUE(picked);
      EXPECT_EQ(TextsOf(*picked), ByLoading(path, pick_case.pick));
      // IPv6 alone: the same IPv6 ranges, the IPv4 lines passed over.
      const std::optional<PickedLines> ipv6 =
          ReadPickedLines(path, pick_case.pick, AddressFamilies::kIpv6);
      ASSERT_TRUE(ipv6);
      EXPECT_TRUE(ipv6->ipv4_taken.empty() && ipv6->ipv4_excepted.empty());
      EXPECT_EQ(ipv6->ipv6_taken, picked->ipv6_taken);
      EXPECT_EQ(ipv6->ipv6_excepted, picked->ipv6_excepted);
    }
  }
}

// Whether the file has IPv6 ranges is a fact of all of it: IPv6 sets are
// written, emptied if need be, for every pick of such a file.
TEST(PickedLinesTest, NotesAnIpv6LineOutsideThePickBehindOtherColons) {
  const TemporaryDirectory directory;
  const std::string path =
      directory.Write("colons.db",
                      "1\t2\t10.0.0.0 - 10.0.0.1\tRU\tA:B\tB\tC\n"
                      "1\tb8::f2\t2001:db8:: - 2001:db8::ff\tRU\tA\tB\tD\n");
  const PlacePick pick = Pick({{{"C"}, {}, {}}});
  const std::optional<PickedLines> picked = ReadPickedLines(path, pick);
  ASSERT_TRUE(picked);
  EXPECT_TRUE(picked->file_has_ipv6);
  EXPECT_EQ(TextsOf(*picked), ByLoading(path, pick));
}

// A file of several stretches, read on several threads in many pieces
// each; IPv6 lines among the IPv4 ones and, as in most files, after them.
TEST(PickedLinesTest, ReadsALargeFileInPartsAsTheLoadDoes) {
  const TemporaryDirectory directory;
  std::string bytes;
  for (std::uint32_t i = 0; bytes.size() < (std::size_t{13} << 20); ++i) {
    const std::string district = "District " + std::to_string(i % 13);
    const std::string city = "Город " + std::to_string(i % 101);
    const std::string range =
        FormatAddress(i * 16) + " - " + FormatAddress(i * 16 + 7 + i % 3);
    bytes += "1\t2\t" + range + "\tRU\t" + city + "\tRegion " +
             std::to_string(i % 29) + "\t" + district +
             (i % 5 == 0 ? "\r\n" : "\n");
    if (i % 1000 == 0 && i < 30000) {
      bytes += "1\t2\t2001:db8:" + std::to_string(i % 9999) +
               ":: - 2001:db8:" + std::to_string(i % 9999) + "::ff\tRU\t" +
               city + "\tRegion 1\t" + district + "\n";
    }
  }
  for (std::uint32_t i = 0; i < 3000; ++i) {
    bytes += "1\t2\t2001:db9:" + std::to_string(i) +
             ":: - 2001:db9:" + std::to_string(i) +
             "::ff\tRU\tГород 5\tRegion 1\tDistrict " + std::to_string(i % 7) +
             "\n";
  }
  const std::string path = directory.Write("large.db", bytes);
  const PlacePick picks[] = {
      Pick({{{"District 3"}, {}, {}}}),
      Pick({{{"District 3", "District 4"}, {"Region 1"}, {}}},
           {{{}, {}, {"Город 7"}}}),
  };
  for (const PlacePick& pick : picks) {
    for (const unsigned parts : {1u, 3u}) {
      const std::optional<PickedLines> picked =
          ReadPickedLines(path, pick, AddressFamilies::kBoth, parts);
      ASSERT_TRUE(picked);
      EXPECT_EQ(TextsOf(*picked), ByLoading(path, pick));
      const std::optional<PickedLines> ipv6 =
          ReadPickedLines(path, pick, AddressFamilies::kIpv6, parts);
      ASSERT_TRUE(ipv6);
      EXPECT_EQ(ipv6->ipv6_taken, picked->ipv6_taken);
      EXPECT_EQ(ipv6->ipv6_excepted, picked->ipv6_excepted);
    }
  }
}

// Wherever the answer might differ from the load's, or the load has an
// error to give, the pick is left to the load.
TEST(PickedLinesTest, LeavesToTheLoadWhatItMightAnswerOtherwise) {
  const TemporaryDirectory directory;
  const PlacePick district = Pick({{{"Центральный"}, {}, {}}});
  const struct {
    const char* what;
    std::string bytes;
    PlacePick pick;
  } cases[] = {
      {"a zero byte", kMixedLines + std::string("\n\0after", 7), district},
      {"a line longer than a piece",
       kMixedLines + "\n1\t2\t10.1.0.0 - 10.1.0.1\tRU\tA\tB\tC\t" +
           std::string(300 << 10, 'x') + "\n",
       district},
      {"a district that no line has", kMixedLines,
       Pick({{{"Nowhere"}, {}, {}}})},
      {"a city that no line has", kMixedLines,
       Pick({{{"Центральный"}, {}, {"Nowhere"}}})},
      {"a place excepted that no line has", kMixedLines,
       Pick({{{"Центральный"}, {}, {}}}, {{{}, {}, {"Nowhere"}}})},
      {"a country that no line of the pick has", kMixedLines,
       Pick({{{"Центральный"}, {}, {}}}, {}, {"ZZ"})},
      {"a line of the pick whose range is none",
       kMixedLines + "\n1\t2\t10.0.0.1 -\tRU\tA\tB\tЦентральный\n", district},
      {"a name that the file's code page has no letters for",
       ToCp1251("1\t2\t10.0.0.0 - 10.0.0.1\tRU\tA\tB\tЦентральный\n"),
       Pick({{{"Baři"}, {}, {}}})},
      {"an empty value", kMixedLines, Pick({{{""}, {}, {}}})},
      {"a value with a tab", kMixedLines,
       Pick({{{"Москва\tЦентральный"}, {}, {}}})},
      {"more line ends than the load takes",
       std::string(6'000'000, '\n') +
           "1\t2\t10.0.0.0 - 10.0.0.1\tRU\tA\tB\tЦентральный\n",
       district},
  };
  for (const auto& doubt : cases) {
    SCOPED_TRACE(doubt.what);
    const std::string path = directory.Write("doubt.db", doubt.bytes);
    EXPECT_FALSE(ReadPickedLines(path, doubt.pick));
  }
  // Of IPv6 alone, a line that the load makes an IPv4 record of is none of
  // the answer, whatever its range.
  const std::string path = directory.Write(
      "ipv6.db", kMixedLines + "\n1\t2\t10.0.0.1 -\tRU\tA\tB\tZone\n" +
                     "1\t2\t2001:db8::1 -\tRU\tA\tB\tZone\n");
  EXPECT_FALSE(ReadPickedLines(path, Pick({{{"Zone"}, {}, {}}})));
  const std::optional<PickedLines> ipv6 =
      ReadPickedLines(path, Pick({{{"Zone"}, {}, {}}}), AddressFamilies::kIpv6);
  ASSERT_TRUE(ipv6);
  EXPECT_EQ(TextsOf(*ipv6).taken,
            (std::vector<std::string>{"2001:db8:1::-2001:db8:1::1"}));
  EXPECT_FALSE(ReadPickedLines(directory.path(), district));
  EXPECT_FALSE(ReadPickedLines(directory.path() + "/missing.db", district));
}

}  // namespace
}  // namespace kavrel
