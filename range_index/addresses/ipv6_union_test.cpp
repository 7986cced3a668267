#include "range_index/addresses/ipv6_union.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

std::string Hex(Uint128 n) {
  char text[40];
  const auto high = static_cast<unsigned long long>(n >> 64);
  const auto low = static_cast<unsigned long long>(n);
  if (high != 0) {
    std::snprintf(text, sizeof text, "%llx%016llx", high, low);
  } else {
    std::snprintf(text, sizeof text, "%llx", low);
  }
  return text;
}

std::string RangeLines(const std::vector<Ipv6Range>& ranges) {
  std::string lines;
  for (const Ipv6Range& range : ranges) {
    lines += Hex(range.first.number()) + " " + Hex(range.last.number()) + "\n";
  }
  return lines;
}

Ipv6Range Range(Uint128 first, Uint128 last) {
  return {Ipv6Address::FromNumber(first), Ipv6Address::FromNumber(last)};
}

// Ranges of a set around `base`, clustered so that they overlap and touch
// often, of sizes from one address to whole /48s and more.
std::vector<Ipv6Range> RandomRanges(std::mt19937_64& random, Uint128 base) {
  std::vector<Ipv6Range> ranges;
  const int count = 1 + static_cast<int>(random() % 60);
  for (int i = 0; i < count; ++i) {
    const int spread = 40 + static_cast<int>(random() % 50);
    const Uint128 first =
        base + (Uint128{random()} << (spread - 40)) % (Uint128{1} << spread);
    const int size_bits = static_cast<int>(random() % 90);
    Uint128 size = size_bits == 0 ? 0
                                  : (Uint128{random()} << 64 | random()) >>
                                        (128 - size_bits);
    if (random() % 3 == 0 && size_bits > 0)
      size = (Uint128{1} << size_bits) - 1;
    const Uint128 last =
        kMaxUint128 - first < size ? kMaxUint128 : first + size;
    ranges.push_back(Range(first, last));
  }
  return ranges;
}

TEST(Ipv6UnionTest, AgreesWithPythonOnUnionsBlocksSizesAndDifferences) {
  // Each round: a set A and a set B near it. Python's ipaddress gives A's
  // union (collapse_addresses), its blocks (summarize_address_range), its
  // size and the /64s and /48s it touches, and A minus B.
  std::mt19937_64 random(11);
  constexpr Uint128 kMax = kMaxUint128;
  const std::vector<std::vector<Ipv6Range>> kEdges = {
      {Range(0, kMax)},                             // the whole space, ::/0
      {Range(1, kMax - 1)},                         // 254 blocks
      {Range(0, 0), Range(kMax, kMax)},             // both ends of the space
      {Range(kMax - 1, kMax), Range(0, 1)},         // /127s at both ends
      {Range(5, 9), Range(10, 20), Range(22, 30)},  // touching and not
      {Range(Uint128{1} << 64, (Uint128{3} << 64) - 1)},  // two whole /64s
      {Range((Uint128{1} << 64) + 5, (Uint128{1} << 64) + 9),
       Range((Uint128{1} << 64) + 20, (Uint128{2} << 64) + 1)},  // shared /64
  };
  std::string input;
  std::string actual;
  for (int round = 0; round < 40; ++round) {
    std::vector<Ipv6Range> a;
    std::vector<Ipv6Range> b;
    if (round < static_cast<int>(kEdges.size())) {
      a = kEdges[round];
      b = round % 2 == 0 ? std::vector<Ipv6Range>{Range(3, kMax - 3)}
                         : kEdges[(round + 1) % kEdges.size()];
    } else {
      const Uint128 base =
          (Uint128{random()} << 64 | random()) >> (random() % 4 * 30);
      a = RandomRanges(random, base);
      b = RandomRanges(random, base);
    }
    input += RangeLines(a) + "--\n" + RangeLines(b) + "==\n";

    const std::vector<Ipv6Range> merged = MergeIpv6Ranges(a);
    actual += RangeLines(merged) + "--\n";
    for (const Ipv6CidrBlock& block : Ipv6CidrBlocks(merged)) {
      actual += FormatIpv6Address(block.address) + "/" +
                std::to_string(block.prefix_length) + "\n";
    }
    const Ipv6Coverage coverage = CoverageOfIpv6(merged);
    actual += "--\n" + coverage.addresses.ToDecimal() + " " +
              AddressCount(coverage.networks_64).ToDecimal() + " " +
              AddressCount(coverage.networks_48).ToDecimal() + " " +
              (coverage.partial_64 ? "1" : "0") + "\n--\n";
    actual += RangeLines(SubtractIpv6Ranges(merged, MergeIpv6Ranges(b)));
    actual += "==\n";
    EXPECT_EQ(CountIpv6CidrBlocks(merged), Ipv6CidrBlocks(merged).size())
        << round;
  }
  const std::string expected = testing::ReferenceOutput(
      "range_index/addresses/ipv6_reference.py sets", input);
  EXPECT_EQ(actual, expected);
}

TEST(Ipv6UnionTest, CountsPastTwoTo128Exactly) {
  // The whole space is 2^128 addresses, one more than 128 bits hold; a sum
  // of records may count it several times.
  AddressCount count;
  count.AddRange(0, kMaxUint128);
  EXPECT_EQ(count.ToDecimal(), "340282366920938463463374607431768211456");
  count.Add(count);
  count.Add(Uint128{1});
  EXPECT_EQ(count.ToDecimal(), "680564733841876926926749214863536422913");
  EXPECT_EQ(AddressCount().ToDecimal(), "0");
  EXPECT_EQ(AddressCount(10'000'000'000'000'000'000u).ToDecimal(),
            "10000000000000000000");
}

}  // namespace
}  // namespace kavrel
