#include "range_index/coverage/ranges_by_first.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

using testing::Line;
using testing::Parse;

// What sorting must give: the records' ranges read one by one, sorted by a
// stable comparison sort.
std::vector<IndexedRange> Expected(const RecordList& records) {
  std::vector<IndexedRange> expected;
  for (std::uint32_t i = 0; i < records.size(); ++i) {
    if (auto range = ReadAddressRange(records[i].range, records.code_page())) {
      expected.push_back({*range, i});
    }
  }
  std::stable_sort(expected.begin(), expected.end(),
                   [](const IndexedRange& a, const IndexedRange& b) {
                     return a.range.first < b.range.first;
                   });
  return expected;
}

// The longest walk, by a search from each range.
std::size_t LongestWalk(const std::vector<IndexedRange>& sorted) {
  std::vector<std::uint32_t> max_last;
  std::size_t longest = 0;
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    const auto stop = static_cast<std::size_t>(
        std::lower_bound(max_last.begin(), max_last.end(),
                         sorted[k].range.first) -
        max_last.begin());
    longest = std::max(longest, k - stop + 1);
    max_last.push_back(
        std::max(max_last.empty() ? 0 : max_last.back(), sorted[k].range.last));
  }
  return longest;
}

struct Shape {
  const char* name;
  int count;
  bool whole_space;  // with a range of all addresses in the middle
  // The first address of range i; its last is a little or much further.
  std::function<std::uint32_t(std::mt19937&, int)> first;
};

// Ranges spread over the address space (mostly buckets of a few, and so
// many that several threads sort them), crowded into a few buckets of
// thousands, bunched into one /24 (the passes over all low bits), all with
// one first address (record order decides), and a single one. Most files
// also hold the whole address space in their middle record, whose last
// address every later part must take in; all hold lines that are no range.
TEST(RangesByFirstTest, SortsAsAStableSortOfTheRecordsRanges) {
  const Shape shapes[] = {
      {"spread", 70000, false,
       [](std::mt19937& random, int) { return random(); }},
      {"spread under the whole space", 70000, true,
       [](std::mt19937& random, int) { return random(); }},
      {"crowded", 20000, false,
       [](std::mt19937& random, int) {
         return (5u + random() % 4) << 21 | random() % (1u << 21);
       }},
      {"bunched", 5000, true,
       [](std::mt19937& random, int) { return 0x01020300u + random() % 256; }},
      {"equal", 3000, true, [](std::mt19937&, int) { return 0x0A000000u; }},
      {"single", 1, true, [](std::mt19937&, int) { return 7u; }},
  };
  std::mt19937 random(5);
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::string file;
    for (int i = 0; i < shape.count; ++i) {
      const std::uint32_t first = shape.first(random, i);
      const std::uint32_t length = random() % (i % 5 == 0 ? 1u << 20 : 64u);
      const std::uint32_t last = std::max(first, first + length);
      file += Line(FormatAddress(first) + "-" + FormatAddress(last),
                   "c" + std::to_string(i), "r", "d");
      if (i == shape.count / 2) {
        if (shape.whole_space) {
          file += Line("0.0.0.0-255.255.255.255", "all", "r", "d");
        }
        file += Line("1.2.3.4-1.2.3.3", "reversed", "r", "d");
        file += Line("1.2.3.", "cut", "r", "d");
      }
    }
    const RecordList records = Parse(file);
    const std::vector<IndexedRange> expected = Expected(records);
    const RangesByFirst sorted = SortRangesByFirst(records);
    ASSERT_EQ(sorted.ranges.size(), expected.size());
    ASSERT_EQ(sorted.max_last.size(), expected.size());
    std::uint32_t max_last = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(sorted.ranges[i].range, expected[i].range) << i;
      ASSERT_EQ(sorted.ranges[i].position, expected[i].position) << i;
      max_last = std::max(max_last, expected[i].range.last);
      ASSERT_EQ(sorted.max_last[i], max_last) << i;
    }
    EXPECT_EQ(sorted.longest_walk, LongestWalk(expected));
    const int shift = sorted.index_shift;
    ASSERT_EQ(shift, IndexShiftFor(records.size()));
    const std::uint32_t highs = std::uint32_t{1} << (32 - shift);
    ASSERT_EQ(sorted.index_of_high.size(), highs + 1);
    for (std::uint32_t high = 0; high <= highs; ++high) {
      const std::uint64_t at_least = std::uint64_t{high} << shift;
      const auto index = static_cast<std::uint32_t>(
          std::partition_point(expected.begin(), expected.end(),
                               [at_least](const IndexedRange& range) {
                                 return range.range.first < at_least;
                               }) -
          expected.begin());
      ASSERT_EQ(sorted.index_of_high[high], index) << high;
    }
  }
}

// A walk goes back over every range that may still hold the first address
// of the range it starts from: one ending on that address does.
TEST(RangesByFirstTest, WalksGoBackWhileRangesMayHoldTheAddress) {
  const struct {
    std::vector<const char*> ranges;
    std::size_t longest_walk;
  } cases[] = {
      {{"1.0.0.0-1.0.0.10", "1.0.0.10-1.0.0.20", "1.0.0.20-1.0.0.30"}, 2},
      {{"1.0.0.0-1.0.0.9", "1.0.0.10-1.0.0.20"}, 1},
      {{"1.0.0.0-1.0.0.255", "1.0.0.1-1.0.0.1", "1.0.0.2-1.0.0.2",
        "1.0.0.3-1.0.0.3"},
       4},
  };
  for (const auto& c : cases) {
    std::string file;
    for (const char* range : c.ranges) file += Line(range, "c", "r", "d");
    SCOPED_TRACE(file);
    EXPECT_EQ(SortRangesByFirst(Parse(file)).longest_walk, c.longest_walk);
  }
}

TEST(RangesByFirstTest, NoRangesGiveEmptyArrays) {
  for (const std::string& file :
       {std::string(),
        Line("1.2.3.4", "c", "r", "d") + Line("x", "c", "r", "d")}) {
    const RangesByFirst sorted = SortRangesByFirst(Parse(file));
    EXPECT_TRUE(sorted.ranges.empty());
    EXPECT_TRUE(sorted.max_last.empty());
  }
}

}  // namespace
}  // namespace kavrel
