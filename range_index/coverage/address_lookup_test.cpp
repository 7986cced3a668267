/*
 * Checks AddressLookup against addresses picked by hand and against a plain scan of the same
 * records. Scan and Find both return positions in ascending record order, so their vectors can be
 * compared whole. The random test builds one list whose segments fit the limit and one whose
 * segments do not, which takes it through both ways of looking up.
 */
#include "range_index/coverage/address_lookup.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

using testing::Line;
using testing::Parse;

// Every record whose range holds `address`, by a walk over all records.
std::vector<std::uint32_t> Scan(const RecordList& records,
                                std::uint32_t address) {
  std::vector<std::uint32_t> positions;
  for (std::uint32_t i = 0; i < records.size(); ++i) {
    // A text that cannot be read, or a range that ends before it starts, gives no value here,
    // matching what the lookup leaves out of its index.
    const auto range = ReadAddressRange(records[i].range, records.code_page());
    if (range && range->first <= address && address <= range->last) {
      positions.push_back(i);
    }
  }
  return positions;
}

std::vector<std::uint32_t> Find(const AddressLookup& lookup,
                                std::uint32_t address) {
  std::vector<std::uint32_t> positions;
  lookup.Find(address, positions);
  return positions;
}

TEST(AddressLookupTest, FindsTheRecordsThatHoldAnAddress) {
  const RecordList records =
      Parse(Line("1.0.0.0 - 1.0.0.255", "Town", "Area", "Zone") +
            Line("1.0.0.128 - 1.0.1.0", "City", "Area", "Zone") +
            Line("255.255.255.0 - 255.255.255.255", "End", "Area", "Zone") +
            Line("1.0.0.9 - 1.0.0.1", "Bad", "Area", "Zone") +
            Line("", "Empty", "Area", "Zone"));
  const AddressLookup lookup(records);
  // Of the five records, the reversed range and the empty text are not indexed.
  EXPECT_EQ(lookup.size(), 3u);
  const auto cities = [&](const char* address) {
    std::string found;
    for (std::uint32_t position : Find(lookup, *ParseAddress(address))) {
      found += std::string(records[position].city) + " ";
    }
    return found;
  };
  EXPECT_EQ(cities("1.0.0.0"), "Town ");
  EXPECT_EQ(cities("1.0.0.200"), "City Town ");  // in record order
  EXPECT_EQ(cities("1.0.1.0"), "City ");
  EXPECT_EQ(cities("1.0.1.1"), "");
  EXPECT_EQ(cities("0.0.0.0"), "");
  EXPECT_EQ(cities("1.0.0.5"), "Town ");  // not the reversed range
  EXPECT_EQ(cities("255.255.255.255"), "End ");
}

// Random ranges, shallow and nested so deeply that the lookup looks
// through them instead of its segments: always the records a scan finds.
TEST(AddressLookupTest, AgreesWithAScanOfAllRecords) {
  // The fixed seed gives the same ranges and addresses on each run, so a failure can be repeated.
  std::mt19937 random(3);
  for (const bool deeply_nested : {false, true}) {
    SCOPED_TRACE(deeply_nested ? "deeply nested" : "shallow");
    std::string file;
    const int count = deeply_nested ? 1600 : 3000;
    for (int i = 0; i < count; ++i) {
      std::uint32_t first, last;
      if (deeply_nested) {
        // Each range lies inside the one before it. With the whole space added below, the 1600
        // starts alone would list 2 + 3 + ... + 1601 = 1,282,400 records, above the 1,048,576
        // entries that MaxCovers allows, so BuildSegments gives up.
        first = 1000 + static_cast<std::uint32_t>(i);
        last = 1'000'000 - static_cast<std::uint32_t>(i);
      } else {
        first = random() % 100'000;
        last = first + random() % (random() % 8 == 0 ? 5000 : 50);
      }
      file += Line(FormatAddress(first) + "-" + FormatAddress(last),
                   "c" + std::to_string(i % 7), "r", "d");
    }
    // This range holds every address, so no scan comes back empty, and walks cannot stop early:
    // the largest last address is the maximum for every prefix that includes it.
    file += Line("0.0.0.0-255.255.255.255", "all", "r", "d");
    const RecordList records = Parse(file);
    const AddressLookup lookup(records);
    for (int i = 0; i < 2000; ++i) {
      // Even steps stay near the ranges; odd ones draw from the whole address space.
      const std::uint32_t address = i % 2 == 0
                                        ? random() % 1'001'000
                                        : static_cast<std::uint32_t>(random());
      ASSERT_EQ(Find(lookup, address), Scan(records, address)) << address;
    }
  }
}

}  // namespace
}  // namespace kavrel
