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
  PlaceChange change;
  change.place = std::move(place);
  change.in_old = in_old;
  change.in_new = in_new;
  for (const AddressRange& range : gained)
    change.gained_addresses += range.size();
  for (const AddressRange& range : lost) change.lost_addresses += range.size();
  change.gained = std::move(gained);
  change.lost = std::move(lost);
  return change;
}

std::vector<PlaceChange> SomeChanges() {
  return {Change("Москва", true, true, {{0x0A000100, 0x0A0001FF}},
                 {{0x0A000000, 0x0A000000}}),
          Change("Town \"Old\"", true, false, {}, {{1, 2}}),
          Change("Port", false, true)};
}

std::string Report(std::span<const PlaceChange> changes, ChangeFormat format,
                   ReportLanguage language = ReportLanguage::kEnglish) {
  std::ostringstream out;
  WriteChangeReport(changes, format, out, language);
  return out.str();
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
  EXPECT_EQ(Report({}, ChangeFormat::kText),
            "0 places changed: 0 addresses gained, 0 lost\n");
}

TEST(ChangeReportTest, WritesAJsonObjectAPlace) {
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
  EXPECT_EQ(
      Report(SomeChanges(), ChangeFormat::kText, ReportLanguage::kRussian),
      "Москва\n"
      "  получено 256 адресов в 1 блоке:\n    10.0.1.0/24\n"
      "  потеряно 1 адрес в 1 блоке:\n    10.0.0.0/32\n\n"
      "Town \"Old\" (исчез)\n"
      "  потеряно 2 адреса в 2 блоках:\n    0.0.0.1/32\n    0.0.0.2/32\n\n"
      "Port (новый)\n\n"
      "Изменилось мест: 3; адресов получено: 256, потеряно: 3\n");
  const struct {
    std::uint64_t addresses;
    const char* text;
  } kCounts[] = {
      {21, "21 адрес в 21 блоке"},    {22, "22 адреса в 22 блоках"},
      {11, "11 адресов в 11 блоках"}, {12, "12 адресов в 12 блоках"},
      {25, "25 адресов в 25 блоках"}, {111, "111 адресов в 111 блоках"}};
  for (const auto& c : kCounts) {
    std::vector<AddressRange> blocks;
    for (std::uint32_t i = 0; i < c.addresses; ++i)
      blocks.push_back({2 * i, 2 * i});
    const std::vector<PlaceChange> changes = {
        Change("Town", true, true, blocks)};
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

// `ranges` after 100 single addresses of 12.0.0.0/8, none next to another,
// which the changes below leave be.
std::vector<AddressRange> AfterSingles(std::vector<AddressRange> ranges) {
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
  for (std::uint32_t i = 0; i < 20; ++i) {
    moved.push_back({0x0D000000 + 4 * i, 0x0D000000 + 4 * i});
  }
  std::vector<AddressRange> moved_on = moved;
  for (AddressRange& range : moved_on) ++range.first, ++range.last;
  const struct {
    const char* name;
    std::vector<AddressRange> was;
    std::vector<AddressRange> is;
    RangeFormat format;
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

}  // namespace
}  // namespace kavrel
