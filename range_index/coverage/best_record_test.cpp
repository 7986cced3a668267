/*
 * Checks which record answers for an address where ranges overlap, by two routes. Hand-written
 * cases fix the rule for BestRecord::Find, and random lists then hold BestRecordSpans to whatever
 * Find answers. The second test leans on the first: a mistake about the rule that both functions
 * shared would show only in the fixed cases.
 */
#include "range_index/coverage/best_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "range_index/testing/test_support.h"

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
  // All gives every address of the first list an answer, so the empty result needs a list with
  // gaps.
  const RecordList sparse =
      testing::Parse(Line("10.0.0.0-10.0.0.9", "Town", "Area", "Zone"));
  const AddressLookup sparse_lookup(sparse);
  EXPECT_FALSE(
      BestRecord(sparse_lookup, sparse).Find(*ParseAddress("9.9.9.9")));
}

// The spans give every address the record that BestRecord gives it, and
// no two neighbours give the same record.
TEST(BestRecordTest, SpansAgreeWithTheLookupEverywhere) {
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    std::string lines;
    const int count = 1 + static_cast<int>(random() % 30);
    for (int i = 0; i < count; ++i) {
      // Firsts lie within 2048 addresses and a range holds 1 to 700, so overlaps are common; the
      // highest last possible is 10.0.10.186.
      const std::uint32_t first = 0x0A000000 + random() % 2048;
      const std::uint32_t last = first + random() % 700;
      lines += Line(FormatAddress(first) + "-" + FormatAddress(last),
                    "City" + std::to_string(random() % 5), "Area",
                    "Zone" + std::to_string(random() % 3));
    }
    // Rounds 0, 5, 10 and 15 leave no gap and must reach the last address; in the others, both
    // sides must also agree on nullopt.
    if (round % 5 == 0) {
      lines += Line("0.0.0.0-255.255.255.255", "All", "Area", "Zone");
    }
    lines += Line("10.0.9.9-10.0.9.1", "Broken", "Area", "Zone");
    const RecordList records = testing::Parse(lines);
    const AddressLookup lookup(records);
    const BestRecord best(lookup, records);
    std::uint64_t skipped = 0;
    const RecordSpans spans = BestRecordSpans(records, &skipped);
    EXPECT_EQ(skipped, 1u);
    for (std::size_t i = 1; i < spans.size(); ++i) {
      // Comes before the next check so that last + 1 cannot wrap to 0 there.
      ASSERT_GT(spans[i].first, spans[i - 1].last);
      ASSERT_FALSE(spans[i].first == spans[i - 1].last + 1 &&
                   spans[i].position == spans[i - 1].position);
    }
    const auto span_of =
        [&](std::uint32_t address) -> std::optional<std::uint32_t> {
      // Finds the first span that begins after the address; only the one before it can hold the
      // address.
      const auto it =
          std::upper_bound(spans.begin(), spans.end(), address,
                           [](std::uint32_t a, const RecordSpan& span) {
                             return a < span.first;
                           });
      if (it == spans.begin() || std::prev(it)->last < address) {
        return std::nullopt;
      }
      return std::prev(it)->position;
    };
    for (std::uint32_t address = 0x09FFFFF0; address < 0x0A000D00; ++address) {
      ASSERT_EQ(span_of(address), best.Find(address)) << FormatAddress(address);
    }
    for (std::uint32_t address : {0u, 0xFFFFFFFFu}) {
      ASSERT_EQ(span_of(address), best.Find(address)) << FormatAddress(address);
    }
  }
}

}  // namespace
}  // namespace kavrel
