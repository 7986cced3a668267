/*
 * Feeds pairs of small list files to ComparePlaces and checks what it reports, mostly as text.
 * Changes parses the old and the new file, compares all records of both and writes each reported
 * change in the order given, so one string comparison covers names, marks, ranges, order and the
 * absence of further changes. The tables of cases go through it at the city level unless a test
 * asks for another. What the text leaves out, a place's parents and the IPv6 coverage, is read
 * from the PlaceChange itself.
 */
#include "range_index/coverage/place_changes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

using testing::Line;
using testing::ToCp1251;

// Each IPv6 range as "first-last " (a blank after each), in order.
std::string Ipv6RangesText(const std::vector<Ipv6Range>& ranges) {
  std::string text;
  for (const Ipv6Range& range : ranges) {
    // Both ends belong to the range, so a range of one address shows that address twice.
    text += FormatIpv6Address(range.first) + "-" +
            FormatIpv6Address(range.last) + " ";
  }
  return text;
}

// "place: +gained -lost", with (new) or (gone), for every change; the IPv6
// ranges gained and lost after "v6 +", "-", where there are any.
std::string Changes(const std::string& old_file, const std::string& new_file,
                    Segment by = Segment::kCity,
                    AddressFamilies families = AddressFamilies::kBoth) {
  // The lists are named variables so that they outlive the selections made from them below.
  const RecordList old_records = testing::Parse(old_file);
  const RecordList new_records = testing::Parse(new_file);
  const Collator collator("");
  std::string text;
  // The two selections are temporaries of this expression. The loop body does not need them,
  // because a PlaceChange owns its strings and ranges.
  for (const PlaceChange& change : ComparePlaces(
           SelectAllRecords(old_records, {}), SelectAllRecords(new_records, {}),
           by, collator, families)) {
    // RangesText puts a blank after each range and gives nothing for none, so a change without
    // IPv4 differences reads "+-". A place that moved or was renamed counts as being in both
    // versions and gets neither (new) nor (gone). Of the old parents only the region is written,
    // and the new ones are not shown at all.
    text +=
        change.place + (change.in_old ? "" : " (new)") +
        (change.in_new ? "" : " (gone)") +
        (change.moved ? " (moved from " + change.moved_from.region + ")" : "") +
        (change.renamed ? " (renamed from " + change.renamed_from + ")" : "") +
        ": +" + testing::RangesText(change.gained) + "-" +
        testing::RangesText(change.lost);
    // Left out when IPv6 did not change, so that cases of IPv4 alone need not mention it.
    if (!change.ipv6_gained.empty() || !change.ipv6_lost.empty()) {
      text += "v6 +" + Ipv6RangesText(change.ipv6_gained) + "-" +
              Ipv6RangesText(change.ipv6_lost);
    }
    text += "| ";
  }
  return text;
}

// The cases here stay within one region or differ only in the city, so none of them can be a move.
TEST(PlaceChangesTest, SaysWhatEachPlaceGainedAndLost) {
  const std::string kTown = Line("10.0.0.0-10.0.0.255", "Town", "Area", "Zone");
  const std::string kPort = Line("10.0.1.0-10.0.1.255", "Port", "Area", "Zone");
  const struct {
    const char* name;
    std::string old_file;
    std::string new_file;
    std::string changes;
  } kCases[] = {
      {"identical files", kTown + kPort, kPort + kTown, ""},
      {"a range moved from one city to another", kTown + kPort,
       Line("10.0.0.0-10.0.0.255", "Port", "Area", "Zone") + kPort,
       "Port: +10.0.0.0-10.0.0.255 -| Town (gone): +-10.0.0.0-10.0.0.255 | "},
      {"a city renamed", kTown + kPort,
       Line("10.0.0.0-10.0.0.127", "Gorod", "Area", "Zone") +
           Line("10.0.0.128-10.0.0.255", "Gorod", "Area", "Zone") + kPort,
       "Gorod (renamed from Town): +-| "},
      {"renamed, with addresses gained", kTown,
       Line("10.0.0.0-10.0.1.0", "Gorod", "Area", "Zone"),
       "Gorod (new): +10.0.0.0-10.0.1.0 -| "
       "Town (gone): +-10.0.0.0-10.0.0.255 | "},
      {"the addresses of one gone in two new ones", kTown,
       Line("10.0.0.0-10.0.0.255", "Gorod", "Area", "Zone") +
           Line("10.0.0.0-10.0.0.255", "Grad", "Area", "Zone"),
       "Gorod (new): +10.0.0.0-10.0.0.255 -| "
       "Grad (new): +10.0.0.0-10.0.0.255 -| "
       "Town (gone): +-10.0.0.0-10.0.0.255 | "},
      {"the addresses of two gone in one new",
       kTown + Line("10.0.0.0-10.0.0.255", "Port", "Area", "Zone"),
       Line("10.0.0.0-10.0.0.255", "Gorod", "Area", "Zone"),
       "Gorod (new): +10.0.0.0-10.0.0.255 -| "
       "Port (gone): +-10.0.0.0-10.0.0.255 | "
       "Town (gone): +-10.0.0.0-10.0.0.255 | "},
      {"a range split in two", kTown,
       Line("10.0.0.0-10.0.0.99", "Town", "Area", "Zone") +
           Line("10.0.0.100-10.0.0.255", "Town", "Area", "Zone"),
       ""},
      {"a range grown and cut", kTown,
       Line("10.0.0.16-10.0.1.3", "Town", "Area", "Zone"),
       "Town: +10.0.1.0-10.0.1.3 -10.0.0.0-10.0.0.15 | "},
      {"the code page alone", Line("1.0.0.0-1.0.0.9", "Город", "Area", "Zone"),
       ToCp1251(Line("1.0.0.0-1.0.0.9", "Город", "Area", "Zone")), ""},
      {"a place only in the new file", kTown, kTown + kPort,
       "Port (new): +10.0.1.0-10.0.1.255 -| "},
      {"a place without addresses, gone", kTown + Line("", "Empty", "A", "Z"),
       kTown, "Empty (gone): +-| "},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Changes(c.old_file, c.new_file), c.changes) << c.name;
  }
}

// The same two files give different answers by level, since each level takes its unions over
// different sets of records.
TEST(PlaceChangesTest, ComparesAtTheLevelAsked) {
  const std::string old_file =
      Line("10.0.0.0-10.0.0.255", "Town", "Area", "Zone") +
      Line("10.0.1.0-10.0.1.255", "Port", "Area", "Zone");
  // Port's range moves to Town: the region, as a whole, keeps its addresses.
  const std::string new_file =
      Line("10.0.0.0-10.0.1.255", "Town", "Area", "Zone");
  EXPECT_EQ(Changes(old_file, new_file, Segment::kRegion), "");
  // A region renamed, its towns with it: the region renamed, each town
  // moved.
  const std::string renamed =
      Line("10.0.0.0-10.0.0.255", "Town", "Oblast", "Zone") +
      Line("10.0.1.0-10.0.1.255", "Port", "Oblast", "Zone");
  // At this level the parents are the district alone. It stays Zone, and the addresses are the
  // same, so only the name differs.
  EXPECT_EQ(Changes(old_file, renamed, Segment::kRegion),
            "Oblast (renamed from Area): +-| ");
  // Town gains exactly what Port loses, yet this is no rename: Town is in the old version too.
  EXPECT_EQ(Changes(old_file, new_file, Segment::kCity),
            "Port (gone): +-10.0.1.0-10.0.1.255 | "
            "Town: +10.0.1.0-10.0.1.255 -| ");
}

// A city is its district, region and name together: towns of one name in
// two regions are two places, and a town that goes to another region moved.
TEST(PlaceChangesTest, PlacesAreTheirNamesWithinTheirParents) {
  // The two towns differ in region and addresses only, so a comparison by name alone would join
  // them into one place.
  const std::string kNorth =
      Line("10.0.0.0-10.0.0.255", "Town", "North", "Zone");
  const std::string kSouth =
      Line("10.0.1.0-10.0.1.255", "Town", "South", "Zone");
  // A move still compares addresses: North's Town had .0-.255 and South's has .0-.127, so the
  // upper 128 are lost. Where two Towns are gone and one is new, nothing says which of them moved,
  // and all three are reported apart. Changes of one name come in the order of their parents, here
  // East, North, South.
  const struct {
    const char* name;
    std::string old_file;
    std::string new_file;
    std::string changes;
  } kCases[] = {
      {"towns of one name, one grown", kNorth + kSouth,
       kNorth + Line("10.0.1.0-10.0.2.0", "Town", "South", "Zone"),
       "Town: +10.0.2.0-10.0.2.0 -| "},
      {"towns of one name, one gone", kNorth + kSouth, kSouth,
       "Town (gone): +-10.0.0.0-10.0.0.255 | "},
      {"a town moved to another region", kNorth,
       Line("10.0.0.0-10.0.0.127", "Town", "South", "Zone"),
       "Town (moved from North): +-10.0.0.128-10.0.0.255 | "},
      {"a move is one only where it is plain", kNorth + kSouth,
       Line("10.0.0.0-10.0.0.255", "Town", "East", "Zone"),
       "Town (new): +10.0.0.0-10.0.0.255 -| "
       "Town (gone): +-10.0.0.0-10.0.0.255 | "
       "Town (gone): +-10.0.1.0-10.0.1.255 | "},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Changes(c.old_file, c.new_file), c.changes) << c.name;
  }
  // The addresses are the same on both sides, so the move by itself has to make the place count as
  // changed.
  const RecordList old_records = testing::Parse(kNorth);
  const RecordList new_records =
      testing::Parse(Line("10.0.0.0-10.0.0.255", "Town", "South", "Zone"));
  const std::vector<PlaceChange> changes = ComparePlaces(
      SelectAllRecords(old_records, {}), SelectAllRecords(new_records, {}),
      Segment::kCity, Collator(""));
  // Stops the test here on a wrong count, since the checks below index the first element.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(changes[0].moved);
  // The parentheses around the braces are needed: without them the preprocessor would split the
  // macro's argument at the comma. District comes first, then region.
  EXPECT_EQ(changes[0].parents, (PlaceParents{"Zone", "South"}));
  EXPECT_EQ(changes[0].moved_from, (PlaceParents{"Zone", "North"}));
}

// Each family is compared on its own, and a place of IPv6 ranges alone is
// a place as one of IPv4 records is.
TEST(PlaceChangesTest, ComparesEachFamilyOnItsOwn) {
  // Town has a range of each family in separate records, while Port has IPv6 only. Town's IPv6
  // range is 65,536 addresses inside a single /64, and Port's is a whole /48.
  const std::string kTown = Line("10.0.0.0-10.0.0.255", "Town", "Area", "Zone");
  const std::string kTown6 =
      Line("2001:db8:1:: - 2001:db8:1::ffff", "Town", "Area", "Zone");
  const std::string kPort6 =
      Line("2001:db8:2:: - 2001:db8:2:ffff:ffff:ffff:ffff:ffff", "Port", "Area",
           "Zone");
  // The first "+-" of an expected text is the IPv4 part, empty where only IPv6 changed. Harbour's
  // two halves, up to 7fff and from 8000 in the fourth group, join into Port's range and so count
  // as a rename. Gorod takes over Town's IPv4 but not its IPv6, so it is no rename. With IPv6
  // alone compared, Town is new although the old file has it, because its only old record is IPv4,
  // and the loss of its upper 128 IPv4 addresses is not reported.
  const struct {
    const char* name;
    std::string old_file;
    std::string new_file;
    AddressFamilies families;
    std::string changes;
  } kCases[] = {
      {"identical files of both", kTown + kTown6 + kPort6,
       kPort6 + kTown6 + kTown, AddressFamilies::kBoth, ""},
      {"IPv6 gained beside the same IPv4", kTown, kTown + kTown6,
       AddressFamilies::kBoth, "Town: +-v6 +2001:db8:1::-2001:db8:1::ffff -| "},
      {"an IPv6 range moved from one city to another", kTown6 + kPort6,
       Line("2001:db8:1:: - 2001:db8:1::ffff", "Port", "Area", "Zone") + kPort6,
       AddressFamilies::kBoth,
       "Port: +-v6 +2001:db8:1::-2001:db8:1::ffff -| "
       "Town (gone): +-v6 +-2001:db8:1::-2001:db8:1::ffff | "},
      {"a city of IPv6 alone renamed", kPort6,
       Line("2001:db8:2:: - 2001:db8:2:7fff:ffff:ffff:ffff:ffff", "Harbour",
            "Area", "Zone") +
           Line("2001:db8:2:8000:: - 2001:db8:2:ffff:ffff:ffff:ffff:ffff",
                "Harbour", "Area", "Zone"),
       AddressFamilies::kBoth, "Harbour (renamed from Port): +-| "},
      {"renamed only where both families are the same", kTown + kTown6,
       Line("10.0.0.0-10.0.0.255", "Gorod", "Area", "Zone"),
       AddressFamilies::kBoth,
       "Gorod (new): +10.0.0.0-10.0.0.255 -| "
       "Town (gone): +-10.0.0.0-10.0.0.255 v6 +-2001:db8:1::-2001:db8:1::ffff "
       "| "},
      {"IPv4 alone compared", kTown, kTown + kTown6 + kPort6,
       AddressFamilies::kIpv4, ""},
      {"IPv6 alone compared", kTown + kPort6,
       Line("10.0.0.0-10.0.0.127", "Town", "Area", "Zone") + kTown6,
       AddressFamilies::kIpv6,
       "Port (gone): +-v6 +-2001:db8:2::-2001:db8:2:ffff:ffff:ffff:ffff:ffff | "
       "Town (new): +-v6 +2001:db8:1::-2001:db8:1::ffff -| "},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Changes(c.old_file, c.new_file, Segment::kCity, c.families),
              c.changes)
        << c.name;
  }
  // The IPv6 figures count /64 networks: the whole /64 of Port and the
  // part of one of Town.
  const RecordList old_records = testing::Parse(kTown6);
  const RecordList new_records = testing::Parse(kPort6);
  // Both cities lie in Area, so at the region level there is one change that gains Port's range
  // and loses Town's.
  const std::vector<PlaceChange> changes = ComparePlaces(
      SelectAllRecords(old_records, {}), SelectAllRecords(new_records, {}),
      Segment::kRegion, Collator(""));
  ASSERT_EQ(changes.size(), 1u);
  // A /48 leaves 64 - 48 = 16 bits for the /64 networks, which makes 65,536 of them, all covered
  // from end to end.
  EXPECT_EQ(changes[0].ipv6_gained_coverage.networks_64, Uint128{1} << 16);
  EXPECT_FALSE(changes[0].ipv6_gained_coverage.partial_64);
  // A network counts as soon as it is touched: 65,536 addresses out of 2^64 still make one, and
  // the partial flag tells that it is not covered whole.
  EXPECT_EQ(changes[0].ipv6_lost_coverage.networks_64, 1u);
  EXPECT_TRUE(changes[0].ipv6_lost_coverage.partial_64);
}

}  // namespace
}  // namespace kavrel
