#include "range_index/coverage/ipv6_lookup.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

// Every answer against a walk over all ranges: random ranges, nested,
// overlapping and equal, at both ends of the space, asked at their ends,
// the addresses beside them and random ones.
TEST(Ipv6LookupTest, FindsWhatAWalkOverAllRangesFinds) {
  std::mt19937_64 random(3);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    std::string lines;
    const int count = 1 + static_cast<int>(random() % 80);
    for (int i = 0; i < count; ++i) {
      const Uint128 base = round % 3 == 0 ? 0 : Uint128{0x2001} << 112;
      Uint128 first = base + random() % 5000;
      Uint128 last =
          first + (random() % 4 == 0 ? random() % 3000 : random() % 40);
      if (i == 0 && round % 5 == 1) {
        first = 0;
        last = kMaxUint128;
      }
      if (i == 1 && round % 5 == 2) {
        first = kMaxUint128 - 3;
        last = kMaxUint128;
      }
      lines += testing::Line(
          FormatIpv6Address(Ipv6Address::FromNumber(first)) + "-" +
              FormatIpv6Address(Ipv6Address::FromNumber(last)),
          "City" + std::to_string(random() % 5), "Region", "District");
    }
    const RecordList records = testing::Parse(lines);
    const Ipv6Records& ipv6 = records.ipv6();
    const Ipv6Lookup lookup(ipv6);
    std::vector<Uint128> asked = {0, 1, kMaxUint128, kMaxUint128 - 1};
    for (const Ipv6Range& range : ipv6.ranges()) {
      for (const Uint128 end : {range.first.number(), range.last.number()}) {
        asked.insert(asked.end(), {end - 1, end, end + 1});
      }
    }
    for (int i = 0; i < 200; ++i) {
      asked.push_back((round % 3 == 0 ? 0 : Uint128{0x2001} << 112) +
                      random() % 9000);
    }
    for (const Uint128 number : asked) {
      const Ipv6Address address = Ipv6Address::FromNumber(number);
      std::vector<std::uint32_t> expected;
      std::optional<std::uint32_t> best;
      for (std::uint32_t i = 0; i < ipv6.size(); ++i) {
        const Ipv6Range& range = ipv6.ranges()[i];
        if (range.first > address || range.last < address) continue;
        expected.push_back(i);
        const auto size = [&](std::uint32_t j) {
          return ipv6.ranges()[j].last.number() -
                 ipv6.ranges()[j].first.number();
        };
        if (!best || size(i) < size(*best)) best = i;
      }
      std::vector<std::uint32_t> found;
      lookup.Find(address, found);
      ASSERT_EQ(found, expected) << FormatIpv6Address(address);
      ASSERT_EQ(lookup.Best(address), best) << FormatIpv6Address(address);
    }
  }
}

// Enough ranges to be sorted in parts on several threads, many beginning
// together: the best of random addresses as a walk finds it, and the
// stretches alike whether the lookup is made for lookups or for them
// alone.
TEST(Ipv6LookupTest, ManyRangesSortedInPartsGiveTheSameAnswers) {
  std::mt19937_64 random(5);
  std::string lines;
  constexpr int kRanges = 100'000;
  for (int i = 0; i < kRanges; ++i) {
    const Uint128 first = (Uint128{0x2001} << 112) + (random() % 500'000) * 4;
    const Uint128 last =
        first + (random() % 8 == 0 ? random() % 50'000 : random() % 8);
    lines += testing::Line(
        FormatIpv6Address(Ipv6Address::FromNumber(first)) + "-" +
            FormatIpv6Address(Ipv6Address::FromNumber(last)),
        "City" + std::to_string(random() % 50), "Region", "District");
  }
  const RecordList records = testing::Parse(lines);
  const Ipv6Records& ipv6 = records.ipv6();
  ASSERT_EQ(ipv6.size(), static_cast<std::size_t>(kRanges));
  const Ipv6Lookup lookup(ipv6);
  for (int i = 0; i < 300; ++i) {
    const Ipv6Address address = Ipv6Address::FromNumber(
        (Uint128{0x2001} << 112) + random() % 2'100'000);
    std::optional<std::uint32_t> best;
    const auto size = [&](std::uint32_t j) {
      return ipv6.ranges()[j].last.number() - ipv6.ranges()[j].first.number();
    };
    for (std::uint32_t j = 0; j < ipv6.size(); ++j) {
      const Ipv6Range& range = ipv6.ranges()[j];
      if (range.first > address || range.last < address) continue;
      if (!best || size(j) < size(*best)) best = j;
    }
    ASSERT_EQ(lookup.Best(address), best) << FormatIpv6Address(address);
  }
  using Stretch = std::tuple<Uint128, Uint128, std::uint32_t>;
  const auto stretches = [](const Ipv6Lookup& of) {
    std::vector<Stretch> all;
    of.ForEachStretch([&](Uint128 first, Uint128 last, std::uint32_t best) {
      all.emplace_back(first, last, best);
    });
    return all;
  };
  EXPECT_EQ(stretches(Ipv6Lookup(ipv6, Ipv6Lookup::Use::kStretches)),
            stretches(lookup));
}

}  // namespace
}  // namespace kavrel
