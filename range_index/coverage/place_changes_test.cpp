/*
 * Checks how ComparePlaces tells a place that moved or was renamed from one that vanished beside
 * one that appeared, and which addresses it reports as gained and lost. Two small files are
 * parsed, compared at one level and written out as one line of text, so a case also fixes the
 * order of the changes and that there are no others. The last checks read the fields directly, for
 * what the text leaves out.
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

// "place: +gained -lost", with (new) or (gone), for every change.
std::string Changes(const std::string& old_file, const std::string& new_file,
                    Segment by = Segment::kCity) {
  const RecordList old_records = testing::Parse(old_file);
  const RecordList new_records = testing::Parse(new_file);
  const Collator collator("");
  std::string text;
  // The selections passed here are gone once the loop starts; the changes outlive them because
  // each owns its strings and ranges.
  for (const PlaceChange& change :
       ComparePlaces(SelectAllRecords(old_records, {}),
                     SelectAllRecords(new_records, {}), by, collator)) {
    // RangesText ends each range with a space and gives nothing for an empty list, so a change
    // without addresses reads "+-| ". For a move only the old region is shown, not the district.
    text +=
        change.place + (change.in_old ? "" : " (new)") +
        (change.in_new ? "" : " (gone)") +
        (change.moved ? " (moved from " + change.moved_from.region + ")" : "") +
        (change.renamed ? " (renamed from " + change.renamed_from + ")" : "") +
        ": +" + testing::RangesText(change.gained) + "-" +
        testing::RangesText(change.lost) + "| ";
  }
  return text;
}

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
  // EXPECT lets the remaining cases run after one fails; the name tells which it was.
  for (const auto& c : kCases) {
    EXPECT_EQ(Changes(c.old_file, c.new_file), c.changes) << c.name;
  }
}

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
  // Both regions lie in Zone and have the same union, so they pair up as a rename; the names of
  // the towns inside play no part at this level.
  EXPECT_EQ(Changes(old_file, renamed, Segment::kRegion),
            "Oblast (renamed from Area): +-| ");
  // Town is in both files, so it cannot be what Port was renamed to: it gains Port's addresses,
  // and Port is gone.
  EXPECT_EQ(Changes(old_file, new_file, Segment::kCity),
            "Port (gone): +-10.0.1.0-10.0.1.255 | "
            "Town: +10.0.1.0-10.0.1.255 -| ");
}

// A city is its district, region and name together: towns of one name in
// two regions are two places, and a town that goes to another region moved.
TEST(PlaceChangesTest, PlacesAreTheirNamesWithinTheirParents) {
  const std::string kNorth =
      Line("10.0.0.0-10.0.0.255", "Town", "North", "Zone");
  const std::string kSouth =
      Line("10.0.1.0-10.0.1.255", "Town", "South", "Zone");
  // A move needs the name gone from exactly one set of parents and new in exactly one other. North
  // to South qualifies even though half the addresses are lost, since they are compared as those
  // of one place. With Town gone from both North and South and new in East, either could be the
  // source, so three separate changes come out, ordered by region since name and district are
  // equal. Nor is it a rename, which needs the same parents.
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
  // The addresses are the same in both files, so nothing is gained or lost and the move alone must
  // make this a change.
  const RecordList old_records = testing::Parse(kNorth);
  const RecordList new_records =
      testing::Parse(Line("10.0.0.0-10.0.0.255", "Town", "South", "Zone"));
  const std::vector<PlaceChange> changes = ComparePlaces(
      SelectAllRecords(old_records, {}), SelectAllRecords(new_records, {}),
      Segment::kCity, Collator(""));
  // Stops the test here if the count is wrong, before changes[0] is read.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(changes[0].moved);
  // The parents are those of the new version, and moved_from holds those of the old.
  EXPECT_EQ(changes[0].parents, (PlaceParents{"Zone", "South"}));
  EXPECT_EQ(changes[0].moved_from, (PlaceParents{"Zone", "North"}));
}

}  // namespace
}  // namespace kavrel
