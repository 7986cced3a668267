#include "range_index/coverage/ipv6_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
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

// Enough nested networks to be swept in parts on several threads: /32s,
// most touching the one before, each with seven networks in it (a /40,
// a /48 in it, a /56 in that, two /64s in that, and two more
// /48s), so that a part's share mostly ends within one, and a /20 over
// the first thousands. The stretches are those of the best of every
// range's ends and the addresses after them, as the ranges that Find
// gives them tell.
TEST(Ipv6LookupTest, ManyNestedNetworksSweptInPartsGiveTheBestOfEachAddress) {
  std::mt19937_64 random(7);
  std::string lines;
  const auto add = [&lines, &random](Uint128 first, int prefix_length) {
    first &= ~(kMaxUint128 >> prefix_length);
    const Uint128 last = first | (kMaxUint128 >> prefix_length);
    lines += testing::Line(
        FormatIpv6Address(Ipv6Address::FromNumber(first)) + "-" +
            FormatIpv6Address(Ipv6Address::FromNumber(last)),
        "City" + std::to_string(random() % 40), "Region", "District");
  };
  const Uint128 base = Uint128{0x2001} << 112;
  add(base, 20);
  std::uint64_t slash32 = 0;
  for (int network = 0; network < 14'000; ++network) {
    slash32 += random() % 8 == 0 ? 2 + random() % 40 : 1;
    const Uint128 first = base + (Uint128{slash32} << 96);
    add(first, 32);
    Uint128 inner = first + (Uint128{random()} << 32 | random() >> 32);
    for (const int prefix_length : {40, 48, 56, 64, 64}) {
      add(inner, prefix_length);
      inner += Uint128{random() % 256} << (128 - prefix_length - 8);
    }
    for (int sibling = 0; sibling < 2; ++sibling) {
      add(first + (Uint128{random() % 65536} << 80), 48);
    }
  }
  const RecordList records = testing::Parse(lines);
  const Ipv6Records& ipv6 = records.ipv6();
  ASSERT_EQ(ipv6.size(), 1 + 8 * 14'000u);
  const Ipv6Lookup lookup(ipv6);
  const auto size = [&](std::uint32_t i) {
    return ipv6.ranges()[i].last.number() - ipv6.ranges()[i].first.number();
  };
  std::vector<Uint128> starts = {0};
  for (const Ipv6Range& range : ipv6.ranges()) {
    starts.push_back(range.first.number());
    if (range.last.number() != kMaxUint128) {
      starts.push_back(range.last.number() + 1);
    }
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  using Stretch = std::tuple<Uint128, Uint128, std::uint32_t>;
  std::vector<Stretch> expected;
  std::optional<std::uint32_t> before;
  std::vector<std::uint32_t> holding;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    holding.clear();
    lookup.Find(Ipv6Address::FromNumber(starts[i]), holding);
    std::optional<std::uint32_t> best;
    for (const std::uint32_t index : holding) {
      if (!best || size(index) < size(*best)) best = index;
    }
    const Uint128 last =
        i + 1 < starts.size() ? starts[i + 1] - 1 : kMaxUint128;
    if (best && best == before) {
      std::get<1>(expected.back()) = last;
    } else if (best) {
      expected.emplace_back(starts[i], last, *best);
    }
    before = best;
  }
  std::vector<Stretch> stretches;
  Ipv6Lookup(ipv6, Ipv6Lookup::Use::kStretches)
      .ForEachStretch([&](Uint128 first, Uint128 last, std::uint32_t best) {
        stretches.emplace_back(first, last, best);
      });
  EXPECT_EQ(stretches, expected);
  for (int i = 0; i < 2000; ++i) {
    const auto& [first, last, best] = expected[random() % expected.size()];
    const Uint128 inside = first + (last - first) / 2;
    ASSERT_EQ(lookup.Best(Ipv6Address::FromNumber(inside)), best);
  }
}

}  // namespace
}  // namespace kavrel
