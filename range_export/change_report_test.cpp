/*
 * Checks the change report and the set-update commands by comparing their whole output with
 * expected strings. Report tests build PlaceChange values by hand, since the writer prints the
 * address counts and flags it is given and does not derive them from the ranges, so a test must
 * keep the two in step. Set tests run tables of old and new unions through WriteSetChanges and
 * WriteIpv6SetChanges and check both the returned SetUpdate and the text. Where a whole set is
 * expected, the expected text comes from WriteRangeUnion, which ties the two writers together. The
 * sizes of the unions matter, because they decide whether a delta or a replacement is written.
 */
#include "range_export/change_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "range_index/base/error.h"

namespace kavrel {
namespace {

// A change of `place`, in the old and the new version as said, with the
// blocks gained and lost.
PlaceChange Change(std::string place, bool in_old, bool in_new,
                   std::vector<AddressRange> gained = {},
                   std::vector<AddressRange> lost = {}) {
  // The flags moved and renamed keep their defaults; tests that need them set them on the result.
  PlaceChange change;
  change.place = std::move(place);
  change.in_old = in_old;
  change.in_new = in_new;
  // The counts are summed before the vectors are moved into the change below; after the moves
  // there would be nothing left to count.
  for (const AddressRange& range : gained)
    change.gained_addresses += range.size();
  for (const AddressRange& range : lost) change.lost_addresses += range.size();
  change.gained = std::move(gained);
  change.lost = std::move(lost);
  return change;
}

// One place each with status changed, gone and new. The quotes in the second name make JSON escape
// them, and the range 1-2 starts at an odd address, so it splits into two /32 blocks instead of
// one /31.
std::vector<PlaceChange> SomeChanges() {
  return {Change("Москва", true, true, {{0x0A000100, 0x0A0001FF}},
                 {{0x0A000000, 0x0A000000}}),
          Change("Town \"Old\"", true, false, {}, {{1, 2}}),
          Change("Port", false, true)};
}

std::string Report(std::span<const PlaceChange> changes, ChangeFormat format,
                   ReportLanguage language = ReportLanguage::kEnglish,
                   bool with_ipv6 = false) {
  std::ostringstream out;
  WriteChangeReport(changes, format, out, language, with_ipv6);
  return out.str();
}

// Dereferences the parse results unchecked, so both arguments must be valid IPv6 text.
Ipv6Range Ipv6(const char* first, const char* last) {
  return {*ParseIpv6Address(first), *ParseIpv6Address(last)};
}

TEST(ChangeReportTest, WritesAParagraphAPlaceAndASummary) {
  EXPECT_EQ(
      Report(SomeChanges(), ChangeFormat::kText),
      "Москва\n"
      "  gained 256 addresses in 1 block:\n    10.0.1.0/24\n"
      "  lost 1 address in 1 block:\n    10.0.0.0/32\n\n"
      "Town \"Old\" (gone)\n"
      "  lost 2 addresses in 2 blocks:\n    0.0.0.1/32\n    0.0.0.2/32\n\n"
      "Port (new place)\n\n"
      "3 places changed: 256 addresses gained, 3 lost\n");
  // With no changes the summary is still written, and zero takes the plural, as only a count of 1
  // is singular.
  EXPECT_EQ(Report({}, ChangeFormat::kText),
            "0 places changed: 0 addresses gained, 0 lost\n");
}

TEST(ChangeReportTest, WritesAJsonObjectAPlace) {
  // Members come in the order of insertion, which ordered_json keeps, so a reordering in the
  // writer breaks this comparison. Empty parents are left out, and JSON output has no summary
  // line.
  EXPECT_EQ(Report(SomeChanges(), ChangeFormat::kJson),
            "{\"place\":\"Москва\",\"status\":\"changed\",\"gained\":"
            "[\"10.0.1.0/24\"],\"lost\":[\"10.0.0.0/32\"],"
            "\"gained_addresses\":256,\"lost_addresses\":1}\n"
            "{\"place\":\"Town \\\"Old\\\"\",\"status\":\"gone\",\"gained\":[],"
            "\"lost\":[\"0.0.0.1/32\",\"0.0.0.2/32\"],\"gained_addresses\":0,"
            "\"lost_addresses\":2}\n"
            "{\"place\":\"Port\",\"status\":\"new\",\"gained\":[],\"lost\":[],"
            "\"gained_addresses\":0,\"lost_addresses\":0}\n");
}

// A city is named with its region and district, and a move says whence.
TEST(ChangeReportTest, NamesACityWithItsParentsAndAMoveWithWhence) {
  PlaceChange moved = Change("Town", true, true);
  // The district comes first in PlaceParents, as the JSON below shows, while the text names the
  // region first: "Town, South, Zone".
  moved.parents = {"Zone", "South"};
  moved.moved = true;
  moved.moved_from = {"Zone", "North"};
  EXPECT_EQ(Report({&moved, 1}, ChangeFormat::kText),
            "Town, South, Zone (moved from Town, North, Zone)\n\n"
            "1 place changed: 0 addresses gained, 0 lost\n");
  EXPECT_EQ(Report({&moved, 1}, ChangeFormat::kJson),
            "{\"place\":\"Town\",\"district\":\"Zone\",\"region\":\"South\","
            "\"status\":\"moved\",\"moved_from\":{\"district\":\"Zone\","
            "\"region\":\"North\"},\"gained\":[],\"lost\":[],"
            "\"gained_addresses\":0,\"lost_addresses\":0}\n");
}

// The window's report is Russian, its counts in the forms that agree with
// them; a rename and an empty name are said in either language.
TEST(ChangeReportTest, WritesTheWindowsReportInRussian) {
  // The noun follows the last two digits: 256 gives 56, whose 6 takes "адресов"; 1 takes "адрес"
  // and 2 takes "адреса".
  EXPECT_EQ(
      Report(SomeChanges(), ChangeFormat::kText, ReportLanguage::kRussian),
      "Москва\n"
      "  получено 256 адресов в 1 блоке:\n    10.0.1.0/24\n"
      "  потеряно 1 адрес в 1 блоке:\n    10.0.0.0/32\n\n"
      "Town \"Old\" (исчез)\n"
      "  потеряно 2 адреса в 2 блоках:\n    0.0.0.1/32\n    0.0.0.2/32\n\n"
      "Port (новый)\n\n"
      "Изменилось мест: 3; адресов получено: 256, потеряно: 3\n");
  // Counts at the edges of the agreement rules. 21 ends in 1 and is singular, but 11 and 111 both
  // leave 11 modulo 100, so they take "адресов" and "блоках"; 12 likewise escapes the form that 22
  // takes.
  const struct {
    std::uint64_t addresses;
    const char* text;
  } kCounts[] = {
      {21, "21 адрес в 21 блоке"},    {22, "22 адреса в 22 блоках"},
      {11, "11 адресов в 11 блоках"}, {12, "12 адресов в 12 блоках"},
      {25, "25 адресов в 25 блоках"}, {111, "111 адресов в 111 блоках"}};
  for (const auto& c : kCounts) {
    std::vector<AddressRange> blocks;
    // Only even addresses are used, so no two ranges touch and each is a /32 of its own: the block
    // count equals the address count.
    for (std::uint32_t i = 0; i < c.addresses; ++i)
      blocks.push_back({2 * i, 2 * i});
    const std::vector<PlaceChange> changes = {
        Change("Town", true, true, blocks)};
    // The word before the count and the colon after it pin the whole phrase; without the leading
    // word, "11 адресов" would also be found inside "111 адресов".
    EXPECT_NE(Report(changes, ChangeFormat::kText, ReportLanguage::kRussian)
                  .find(std::string("получено ") + c.text + ":"),
              std::string::npos)
        << c.text;
  }
  PlaceChange renamed = Change("", true, true);
  renamed.parents = {"Zone", "Area"};
  renamed.renamed = true;
  renamed.renamed_from = "Town";
  EXPECT_EQ(
      Report({&renamed, 1}, ChangeFormat::kText, ReportLanguage::kRussian),
      "(без названия), Area, Zone (переименован из Town)\n\n"
      "Изменилось мест: 1; адресов получено: 0, потеряно: 0\n");
  EXPECT_EQ(Report({&renamed, 1}, ChangeFormat::kText),
            "(empty), Area, Zone (renamed from Town)\n\n"
            "1 place changed: 0 addresses gained, 0 lost\n");
  EXPECT_EQ(Report({&renamed, 1}, ChangeFormat::kJson),
            "{\"place\":\"\",\"district\":\"Zone\",\"region\":\"Area\","
            "\"status\":\"renamed\",\"renamed_from\":\"Town\",\"gained\":[],"
            "\"lost\":[],\"gained_addresses\":0,\"lost_addresses\":0}\n");
}

// A place's IPv6 blocks follow its IPv4 ones, counted in /64 networks; a
// report of a database with IPv6 says them in its summary and in every
// JSON object, as decimal strings.
TEST(ChangeReportTest, SaysTheIpv6BlocksInNetworksOf64) {
  PlaceChange change = Change("Town", true, true, {{0x0A000000, 0x0A0000FF}});
  // The third group runs from 0 to 1 and all lower bits are free, which makes a /47: 2^(64-47) =
  // 131072 /64 networks, or 2^81 addresses.
  change.ipv6_gained = {
      Ipv6("2001:db8::", "2001:db8:1:ffff:ffff:ffff:ffff:ffff")};
  // The coverage has to be filled in beside the ranges: the report takes its network counts from
  // the coverage and its block lines from the ranges.
  change.ipv6_gained_coverage = CoverageOfIpv6(change.ipv6_gained);
  // A single address still counts as one /64 network, marked as covered in part.
  change.ipv6_lost = {Ipv6("2a00::1", "2a00::1")};
  change.ipv6_lost_coverage = CoverageOfIpv6(change.ipv6_lost);
  EXPECT_EQ(
      Report({&change, 1}, ChangeFormat::kText, ReportLanguage::kEnglish, true),
      "Town\n"
      "  gained 256 addresses in 1 block:\n    10.0.0.0/24\n"
      "  gained IPv6: 131072 /64 networks in 1 block:\n"
      "    2001:db8::/47\n"
      "  lost IPv6: 1 /64 network (one in part) in 1 block:\n"
      "    2a00::1/128\n\n"
      "1 place changed: 256 addresses gained, 0 lost; IPv6: 131072 /64 "
      "networks gained, 1 lost\n");
  // 131072 ends in 72, so its noun is "сети"; the lost 1 takes "сеть".
  EXPECT_EQ(
      Report({&change, 1}, ChangeFormat::kText, ReportLanguage::kRussian, true),
      "Town\n"
      "  получено 256 адресов в 1 блоке:\n    10.0.0.0/24\n"
      "  получено IPv6: 131072 сети /64 в 1 блоке:\n"
      "    2001:db8::/47\n"
      "  потеряно IPv6: 1 сеть /64 (одна частично) в 1 блоке:\n"
      "    2a00::1/128\n\n"
      "Изменилось мест: 1; адресов получено: 256, потеряно: 0; сетей "
      "IPv6 /64 получено: 131072, потеряно: 1\n");
  // The IPv4 counts are JSON numbers and the IPv6 ones are strings; 2^81 would not fit in 64 bits.
  EXPECT_EQ(
      Report({&change, 1}, ChangeFormat::kJson, ReportLanguage::kEnglish, true),
      "{\"place\":\"Town\",\"status\":\"changed\",\"gained\":"
      "[\"10.0.0.0/24\"],\"lost\":[],\"gained_addresses\":256,"
      "\"lost_addresses\":0,\"ipv6_gained\":[\"2001:db8::/47\"],"
      "\"ipv6_lost\":[\"2a00::1/128\"],"
      "\"ipv6_gained_addresses\":\"2417851639229258349412352\","
      "\"ipv6_lost_addresses\":\"1\","
      "\"ipv6_gained_networks_64\":\"131072\","
      "\"ipv6_lost_networks_64\":\"1\"}\n");
}

// `ranges` after 100 single addresses of 12.0.0.0/8, none next to another,
// which the changes below leave be.
std::vector<AddressRange> AfterSingles(std::vector<AddressRange> ranges) {
  // The singles make the set large enough for a delta to pay. One range replaced in a set of 102
  // costs 1*5 + 1*102/10 = 15.2, below 102; in a set of 2 it would cost 5.2, and the whole set
  // would be written.
  for (std::uint32_t i = 0; i < 100; ++i) {
    ranges.insert(ranges.begin() + i, {0x0C000000 + 2 * i, 0x0C000000 + 2 * i});
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const AddressRange& a, const AddressRange& b) {
              return a.first < b.first;
            });
  return ranges;
}

TEST(ChangeReportTest, TurnsTheOldSetIntoTheNewOne) {
  constexpr std::uint32_t kLast = ~std::uint32_t{0};
  std::vector<AddressRange> moved;
  // The step of 4 keeps a range apart from its neighbours even after the shift by one below, so
  // old and new have no element in common.
  for (std::uint32_t i = 0; i < 20; ++i) {
    moved.push_back({0x0D000000 + 4 * i, 0x0D000000 + 4 * i});
  }
  std::vector<AddressRange> moved_on = moved;
  for (AddressRange& range : moved_on) ++range.first, ++range.last;
  // For nft, twenty moved among 120 elements cost 20*5 + 20*120/10 = 340, over 120, so the whole
  // set is written. For ipset the rule counts entries: 20 deleted and 20 added exceed the new
  // set's 20. Growing to the whole space adds only the upper half, as /0 is split into two /1
  // blocks and the lower one was there already.
  const struct {
    const char* name;
    std::vector<AddressRange> was;
    std::vector<AddressRange> is;
    RangeFormat format;
    // A "-" stands for a delta without any commands, since the empty string is taken.
    std::string commands;  // empty: the whole set, as `ranges` writes it
  } kCases[] = {
      {"nft: a range grown is deleted and added whole",
       AfterSingles({{0x0A000000, 0x0A0000FF}, {0x0B000000, 0x0B000000}}),
       AfterSingles({{0x0A000000, 0x0A0001FF}, {0x0B000000, 0x0B000000}}),
       RangeFormat::kNft,
       "delete element inet s s { 10.0.0.0-10.0.0.255 }\n"
       "add element inet s s { 10.0.0.0-10.0.1.255 }\n"},
      // Each deletion costs nft a tenth of a reload.
      {"nft: twenty deleted, the whole set", AfterSingles(moved),
       AfterSingles(moved_on), RangeFormat::kNft, ""},
      {"nft: unchanged", {{1, 1}}, {{1, 1}}, RangeFormat::kNft, "-"},
      {"ipset: only the blocks that differ",
       AfterSingles({{0x0A000000, 0x0A0000FF}}),
       AfterSingles({{0x0A000000, 0x0A0001FF}}), RangeFormat::kIpset,
       "del s 10.0.0.0/24\nadd s 10.0.0.0/23\n"},
      {"ipset: the whole space as its halves",
       {{0, 0x7FFFFFFF}},
       {{0, kLast}},
       RangeFormat::kIpset,
       "add s 128.0.0.0/1\n"},
      {"ipset: all moved, the whole set", moved, moved_on, RangeFormat::kIpset,
       ""},
  };
  RangeWriterOptions options;
  options.set_name = "s";
  for (const auto& c : kCases) {
    std::ostringstream out;
    // The old union comes first; swapped arguments would yield the commands that undo the change.
    const SetUpdate update =
        WriteSetChanges(c.was, c.is, c.format, options, out);
    if (c.commands.empty()) {
      EXPECT_EQ(update, SetUpdate::kReplacement) << c.name;
      RangeUnion range_union;
      range_union.merged = c.is;
      std::ostringstream whole;
      WriteRangeUnion(range_union, c.format, options, whole);
      EXPECT_EQ(out.str(), whole.str()) << c.name;
    } else {
      EXPECT_EQ(update, SetUpdate::kDelta) << c.name;
      EXPECT_EQ(out.str(), c.commands == "-" ? "" : c.commands) << c.name;
    }
  }
  options.set_name = "a b";
  std::ostringstream out;
  EXPECT_THROW(WriteSetChanges({}, {}, RangeFormat::kNft, options, out), Error);
}

// The IPv6 set NAME_v6 is brought up to date as the IPv4 one is, by a delta
// where that is the cheaper, or whole.
TEST(ChangeReportTest, TurnsTheOldIpv6SetIntoTheNewOne) {
  std::vector<Ipv6Range> singles;
  for (int i = 0; i < 100; ++i) {
    // The address is 2a00:0:0:2i::, so each single lies in its own /64, and the step of 2 keeps
    // them from being adjacent.
    const Uint128 address = Uint128{0x2a00} << 112 | Uint128(2 * i) << 64;
    singles.push_back(
        {Ipv6Address::FromNumber(address), Ipv6Address::FromNumber(address)});
  }
  // No sort is needed as long as the range lies below 2a00::, which the 2001:db8:: ranges do.
  const auto after_singles = [&](Ipv6Range range) {
    std::vector<Ipv6Range> ranges = {range};
    ranges.insert(ranges.end(), singles.begin(), singles.end());
    return ranges;
  };
  // From an empty set nothing is deleted, but 100 additions at 5 each cost 500 against 100 for a
  // reload, so the whole set is written. The grown range costs 5 + 101/10 = 15.1 against 101 and
  // stays a delta.
  const struct {
    const char* name;
    std::vector<Ipv6Range> was;
    std::vector<Ipv6Range> is;
    RangeFormat format;
    std::string commands;  // empty: the whole set, as `ranges` writes it
  } kCases[] = {
      {"nft: a range grown", after_singles(Ipv6("2001:db8::", "2001:db8::ff")),
       after_singles(Ipv6("2001:db8::", "2001:db8::1ff")), RangeFormat::kNft,
       "delete element inet s s_v6 { 2001:db8::-2001:db8::ff }\n"
       "add element inet s s_v6 { 2001:db8::-2001:db8::1ff }\n"},
      {"nft: the first IPv6 ranges, the whole set",
       {},
       singles,
       RangeFormat::kNft,
       ""},
      {"ipset: only the blocks that differ",
       after_singles(Ipv6("2001:db8::", "2001:db8::ff")),
       after_singles(Ipv6("2001:db8::", "2001:db8::1ff")), RangeFormat::kIpset,
       "del s_v6 2001:db8::/120\nadd s_v6 2001:db8::/119\n"},
      {"ipset: the whole space as its halves",
       {Ipv6("::", "7fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff")},
       {Ipv6("::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff")},
       RangeFormat::kIpset,
       "add s_v6 8000::/1\n"},
  };
  RangeWriterOptions options;
  options.set_name = "s";
  for (const auto& c : kCases) {
    std::ostringstream out;
    const SetUpdate update =
        WriteIpv6SetChanges(c.was, c.is, c.format, options, out);
    if (c.commands.empty()) {
      EXPECT_EQ(update, SetUpdate::kReplacement) << c.name;
      std::ostringstream whole;
      // The IPv4 union is empty, so the expected text holds the IPv6 set alone, as the replacement
      // does.
      WriteRangeUnion({}, c.format, options, whole, {c.is, false});
      EXPECT_EQ(out.str(), whole.str()) << c.name;
    } else {
      EXPECT_EQ(update, SetUpdate::kDelta) << c.name;
      EXPECT_EQ(out.str(), c.commands) << c.name;
    }
  }
  // With "_v6" appended the name would have 32 characters, one more than ipset allows.
  options.set_name = std::string(29, 's');
  std::ostringstream out;
  EXPECT_THROW(WriteIpv6SetChanges({}, {}, RangeFormat::kNft, options, out),
               Error);
}

}  // namespace
}  // namespace kavrel
