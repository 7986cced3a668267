#include "range_index/best_record.h"

#include <gtest/gtest.h>

#include <string>

#include "range_index/test_support.h"

namespace kavrel {
namespace {

using testing::Line;

TEST(BestRecordTest, TheSmallestRangeThenTheFirstInRecordOrder) {
  // Record order: by district, so A's records come before B's.
  const RecordList records =
      testing::Parse(Line("10.0.0.0-10.0.255.255", "Wide", "Area", "B") +
                     Line("10.0.1.0-10.0.1.255", "Narrow", "Area", "B") +
                     Line("10.0.1.0-10.0.1.255", "Twin", "Area", "A") +
                     Line("10.0.1.7-10.0.1.7", "One", "Area", "B") +
                     Line("10.0.2.0-10.0.1.0", "Broken", "Area", "A") +
                     Line("0.0.0.0-255.255.255.255", "All", "Area", "C"));
  const AddressLookup lookup(records);
  const BestRecord best(lookup, records);
  const struct {
    const char* address;
    const char* city;
  } kCases[] = {
      {"10.0.0.1", "Wide"},        // one range and the whole space
      {"10.0.1.1", "Twin"},        // two of one size: A's first
      {"10.0.1.7", "One"},         // nested three deep
      {"10.0.2.5", "Wide"},        // the broken range is left out
      {"11.0.0.0", "All"},         // the whole space alone
      {"255.255.255.255", "All"},  // its last address
  };
  for (const auto& c : kCases) {
    const std::optional<std::uint32_t> position =
        best.Find(*ParseAddress(c.address));
    ASSERT_TRUE(position) << c.address;
    EXPECT_EQ(records[*position].city, c.city) << c.address;
  }
  const RecordList sparse =
      testing::Parse(Line("10.0.0.0-10.0.0.9", "Town", "Area", "Zone"));
  const AddressLookup sparse_lookup(sparse);
  EXPECT_FALSE(
      BestRecord(sparse_lookup, sparse).Find(*ParseAddress("9.9.9.9")));
}

}  // namespace
}  // namespace kavrel
