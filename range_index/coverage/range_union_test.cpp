/*
 * Checks the union of a pick's ranges, its CIDR blocks and the subtraction of ranges. Small cases
 * with known answers cover the edges of the address space and unreadable ranges. Large and random
 * input is held against a second way to the same result: a plain walk over the records, or
 * Python's ipaddress. The random generators have fixed seeds and are used without distributions,
 * so every run sees the same ranges.
 */
#include "range_index/coverage/range_union.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

using testing::Line;
using testing::Parse;

std::string Texts(const std::vector<AddressRange>& ranges) {
  return testing::RangesText(ranges);
}

// The blank after each block matches the form of the range texts, so an empty list gives an empty
// string.
std::string Texts(const std::vector<CidrBlock>& blocks) {
  std::string text;
  for (const CidrBlock& block : blocks) {
    text += FormatAddress(block.address) + "/" +
            std::to_string(block.prefix_length) + " ";
  }
  return text;
}

TEST(RangeUnionTest, MergesAPicksRanges) {
  const struct {
    const char* name;
    std::vector<std::string> ranges;
    std::string merged;
    std::uint64_t distinct;
    std::uint64_t skipped;
    std::string blocks;
  } kCases[] = {
      {"one range",
       {"10.0.0.0-10.0.0.255"},
       "10.0.0.0-10.0.0.255 ",
       256,
       0,
       "10.0.0.0/24 "},
      {"overlapping",
       {"10.0.0.100-10.0.1.0", "10.0.0.0-10.0.0.200"},
       "10.0.0.0-10.0.1.0 ",
       257,
       0,
       "10.0.0.0/24 10.0.1.0/32 "},
      {"adjacent",
       {"1.0.0.2-1.0.0.3", "1.0.0.0-1.0.0.1"},
       "1.0.0.0-1.0.0.3 ",
       4,
       0,
       "1.0.0.0/30 "},
      {"nested and apart",
       {"2.0.0.0-2.0.0.9", "1.0.0.0-1.0.0.255", "1.0.0.5-1.0.0.6"},
       "1.0.0.0-1.0.0.255 2.0.0.0-2.0.0.9 ",
       266,
       0,
       "1.0.0.0/24 2.0.0.0/29 2.0.0.8/31 "},
      {"the whole space",
       {"0.0.0.0-255.255.255.255", "9.9.9.9-9.9.9.9"},
       "0.0.0.0-255.255.255.255 ",
       std::uint64_t{1} << 32,
       0,
       "0.0.0.0/0 "},
      {"up to the last address",
       {"255.255.255.254-255.255.255.255"},
       "255.255.255.254-255.255.255.255 ",
       2,
       0,
       "255.255.255.254/31 "},
      {"skipped ranges",
       {"5.0.0.9-5.0.0.1", "1.0.0.0-1.0.0.0", "", "1.2.3.4-1.2.3.256"},
       "1.0.0.0-1.0.0.0 ",
       1,
       3,
       "1.0.0.0/32 "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each range becomes a record of the same city in the order listed, so the pick below holds
    // them all, unsorted.
    std::string file;
    for (const std::string& range : c.ranges)
      file += Line(range, "c", "r", "d");
    const RecordList records = Parse(file);
    const RangeUnion result =
        MergeRanges(SelectRanges(records, Segment::kCity, "c"));
    EXPECT_EQ(Texts(result.merged), c.merged);
    EXPECT_EQ(result.distinct_addresses, c.distinct);
    EXPECT_EQ(result.skipped, c.skipped);
    // The position is set exactly when something was skipped, so a caller can tell "none" from
    // position 0.
    EXPECT_EQ(result.first_skipped.has_value(), c.skipped > 0);
    EXPECT_EQ(Texts(CidrBlocks(result.merged)), c.blocks);
    // The count is worked out by a function of its own and has to agree with the list actually
    // built.
    EXPECT_EQ(CountCidrBlocks(result.merged), CidrBlocks(result.merged).size());
  }
}

// A large pick is read in two halves at once: the same union, skipped
// ranges and first skipped range as one walk over its records.
TEST(RangeUnionTest, ReadsALargePickAsOneWalkWould) {
  std::mt19937 random(9);
  std::string file;
  for (int i = 0; i < 150'000; ++i) {
    const std::uint32_t first = random();
    // One line in 5,000 is unreadable, 30 in all. The first, at i = 17, lies in block 17 / 7 = 2,
    // an even one, and so belongs to city "c".
    const std::string range =
        i % 5000 == 17 ? "1.2.3.4-1.2.3.256"
                       : FormatAddress(first) + "-" +
                             FormatAddress(first + random() % 100'000);
    // Cities alternate in blocks, so that the pick has many runs.
    file += Line(range, (i / 7) % 2 == 0 ? "c" : "e", "r", "d");
  }
  const RecordList records = Parse(file);
  const RangeList pick = SelectRanges(records, Segment::kCity, "c");
  // City "c" gets the even blocks of seven, 75,002 of the 150,000 lines. Were the pick small, the
  // test would pass without trying what it is for.
  ASSERT_GT(pick.size(), 65'536u);
  std::vector<AddressRange> read;
  std::uint64_t skipped = 0;
  std::optional<std::uint32_t> first_skipped;
  RangeBuffer buffer;
  // The reference: one walk in record order, which keeps the position of the first skipped range
  // only.
  pick.ForEachPosition([&](std::uint32_t position) {
    if (auto range = pick.AddressRangeOf(position, buffer)) {
      read.push_back(*range);
    } else if (skipped++ == 0) {
      first_skipped = position;
    }
  });
  const RangeUnion result = MergeRanges(pick);
  EXPECT_EQ(result.merged, MergeAddressRanges(read));
  EXPECT_EQ(result.skipped, skipped);
  // Makes sure that the comparison of skipped ranges was not one of zero with zero.
  EXPECT_GT(skipped, 0u);
  EXPECT_EQ(result.first_skipped, first_skipped);
  EXPECT_EQ(CountCidrBlocks(result.merged), CidrBlocks(result.merged).size());
}

// Random picks, overlapping and adjacent ranges among them, against
// Python's ipaddress (summarize_address_range, collapse_addresses).
TEST(RangeUnionTest, AgreesWithPythonsIpaddress) {
  std::mt19937 random(5);
  for (int round = 0; round < 20; ++round) {
    std::vector<AddressRange> ranges;
    // Clustered, so that ranges overlap and touch often.
    const std::uint32_t base = random() & 0xFFFF0000u;
    // At least one range, at most 200. The base has its low 16 bits clear and a range ends at most
    // 4,999 + 2,999 above it, so no end can wrap past the last address.
    const int count = 1 + static_cast<int>(random() % 200);
    for (int i = 0; i < count; ++i) {
      const std::uint32_t first = base + random() % 5000;
      // The distance to the last address, not the count: 0 gives a range of one address. Mostly
      // short ranges leave gaps, and the long quarter swallows others.
      const std::uint32_t size =
          random() % 4 == 0 ? random() % 3000 : random() % 40;
      ranges.push_back({first, first + size});
    }
    // One round also has the whole space, where the end of a range has no next address and
    // everything merges into one range.
    if (round == 0) ranges.push_back({0, UINT32_MAX});
    std::string input;
    for (const AddressRange& range : ranges) {
      input +=
          std::to_string(range.first) + " " + std::to_string(range.last) + "\n";
    }
    const std::string expected = testing::ReferenceOutput(
        "range_index/coverage/range_union_reference.py", input);

    const std::vector<AddressRange> merged = MergeAddressRanges(ranges);
    std::string actual;
    for (const AddressRange& range : merged) {
      actual +=
          std::to_string(range.first) + " " + std::to_string(range.last) + "\n";
    }
    // Divides the merged ranges from the blocks, in the same form as the reference's output.
    actual += "--\n";
    for (const CidrBlock& block : CidrBlocks(merged)) {
      actual += FormatAddress(block.address) + "/" +
                std::to_string(block.prefix_length) + "\n";
    }
    EXPECT_EQ(actual, expected) << "round " << round;
  }
}

// Both lists of a case are ascending and without overlaps, as merged ranges are.
TEST(RangeUnionTest, SubtractsRanges) {
  constexpr std::uint32_t kLast = ~std::uint32_t{0};
  // Ends are inclusive, so taking out 15-35 leaves 10-14 and 36-40, and one removed range can cut
  // two. The cases at address 0 and at the last address matter because one below or one above them
  // would wrap around in 32 bits.
  const struct {
    const char* name;
    std::vector<AddressRange> from;
    std::vector<AddressRange> out;
    std::string left;
  } kCases[] = {
      {"nothing out", {{10, 20}}, {}, "0.0.0.10-0.0.0.20 "},
      {"a hole",
       {{10, 20}},
       {{12, 13}},
       "0.0.0.10-0.0.0.11 0.0.0.14-0.0.0.20 "},
      {"both ends", {{10, 20}}, {{5, 10}, {20, 30}}, "0.0.0.11-0.0.0.19 "},
      {"all of it", {{10, 20}, {30, 40}}, {{0, 100}}, ""},
      {"one out across two",
       {{10, 20}, {30, 40}},
       {{15, 35}},
       "0.0.0.10-0.0.0.14 0.0.0.36-0.0.0.40 "},
      {"out between",
       {{10, 20}, {30, 40}},
       {{21, 29}},
       "0.0.0.10-0.0.0.20 0.0.0.30-0.0.0.40 "},
      {"the space's ends",
       {{0, kLast}},
       {{0, 0}, {kLast, kLast}},
       "0.0.0.1-255.255.255.254 "},
      {"the last address left",
       {{0, kLast}},
       {{0, kLast - 1}},
       "255.255.255.255-255.255.255.255 "},
      {"from nothing", {}, {{0, kLast}}, ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Texts(SubtractRanges(c.from, c.out)), c.left) << c.name;
  }
}

}  // namespace
}  // namespace kavrel
