/*
 * Turns unordered IPv6 ranges into a sorted, disjoint union, then derives differences, CIDR blocks
 * and coverage from that form. MergeIpv6Ranges establishes the order and the gaps between ranges
 * that the other functions rely on without checking, so it has to run first.
 */
#include "range_index/addresses/ipv6_union.h"

#include <algorithm>

namespace kavrel {
namespace {

// Counts the networks of 2^`bits` addresses that ascending, disjoint ranges
// touch, each once though two ranges touch it.
class TouchedNetworks {
 public:
  explicit TouchedNetworks(int bits) : bits_(bits) {}

  void Add(Uint128 first, Uint128 last) {
    Uint128 from = first >> bits_;
    const Uint128 to = last >> bits_;
    // As ranges ascend, only a range's first network can have been counted before. With 64 bits, a
    // range inside network 1 counts 1; a next one from network 1 into 2 starts at 2 and adds 1.
    if (counted_any_ && last_counted_ == from) {
      if (from == to) return;
      ++from;
    }
    count_ += to - from + 1;
    last_counted_ = to;
    counted_any_ = true;
  }
  Uint128 count() const { return count_; }

 private:
  int bits_;
  Uint128 count_ = 0;
  // Tells "nothing counted yet" from network 0, which last_counted_ also starts at.
  bool counted_any_ = false;
  Uint128 last_counted_ = 0;  // the last network counted, if any
};

}  // namespace

std::vector<Ipv6Range> MergeIpv6Ranges(std::vector<Ipv6Range> ranges) {
  const auto by_first = [](const Ipv6Range& a, const Ipv6Range& b) {
    return a.first < b.first;
  };
  // A database's lines are mostly in address order already.
  if (!std::is_sorted(ranges.begin(), ranges.end(), by_first)) {
    std::sort(ranges.begin(), ranges.end(), by_first);
  }
  std::vector<Ipv6Range> merged;
  AppendMergedRanges<Ipv6Range>(ranges, merged);
  return merged;
}

std::vector<Ipv6Range> SubtractIpv6Ranges(std::span<const Ipv6Range> from,
                                          std::span<const Ipv6Range> out) {
  return SubtractSortedRanges(from, out);
}

std::vector<Ipv6CidrBlock> Ipv6CidrBlocks(std::span<const Ipv6Range> merged) {
  std::vector<Ipv6CidrBlock> blocks;
  ForEachIpv6CidrBlock(merged, [&blocks](const Ipv6CidrBlock& block) {
    blocks.push_back(block);
  });
  return blocks;
}

std::uint64_t CountIpv6CidrBlocks(std::span<const Ipv6Range> merged) {
  return CountCidrOf(merged);
}

Ipv6Coverage CoverageOfIpv6(std::span<const Ipv6Range> merged) {
  Ipv6Coverage coverage;
  TouchedNetworks networks_64(64);
  // A /48 leaves 128 - 48 = 80 low bits.
  TouchedNetworks networks_48(80);
  constexpr Uint128 kLow64 = (Uint128{1} << 64) - 1;
  for (const Ipv6Range& range : merged) {
    const Uint128 first = range.first.number();
    const Uint128 last = range.last.number();
    coverage.addresses.AddRange(first, last);
    networks_64.Add(first, last);
    networks_48.Add(first, last);
    // Merged ranges have a gap between them, so no neighbour can fill up a /64 that this range
    // cuts.
    if ((first & kLow64) != 0 || (last & kLow64) != kLow64) {
      coverage.partial_64 = true;
    }
  }
  coverage.networks_64 = networks_64.count();
  coverage.networks_48 = networks_48.count();
  return coverage;
}

}  // namespace kavrel
