// The set arithmetic of address ranges, written once for both families:
// the union of ranges, their difference, the fewest CIDR blocks that cover
// them. Each works on a range type through its RangeTraits, which give its
// ends as unsigned numbers of the family's width.
//
// No end is ever taken one past the space's last address: at 128 bits no
// wider type holds it, so a range is kept and compared by its last address,
// and an address is taken one further only where it is known to be below
// another.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "range_index/addresses/address_range.h"
#include "range_index/addresses/ipv6_address.h"

namespace kavrel {

template <typename Range>
struct RangeTraits;

template <>
struct RangeTraits<AddressRange> {
  using Number = std::uint32_t;
  static constexpr int kBits = 32;
  static Number First(const AddressRange& range) { return range.first; }
  static Number Last(const AddressRange& range) { return range.last; }
  static AddressRange Make(Number first, Number last) { return {first, last}; }
};

template <>
struct RangeTraits<Ipv6Range> {
  using Number = Uint128;
  static constexpr int kBits = 128;
  static Number First(const Ipv6Range& range) { return range.first.number(); }
  static Number Last(const Ipv6Range& range) { return range.last.number(); }
  static Ipv6Range Make(Number first, Number last) {
    return {Ipv6Address::FromNumber(first), Ipv6Address::FromNumber(last)};
  }
};

// Bit counts of both widths; `std::countr_zero` and its kin take no
// 128-bit number in standard C++.
inline int CountTrailingZeros(std::uint32_t n) { return std::countr_zero(n); }
inline int BitWidth(std::uint32_t n) { return std::bit_width(n); }
inline int PopCount(std::uint32_t n) { return std::popcount(n); }
inline int CountTrailingZeros(Uint128 n) {
  const auto low = static_cast<std::uint64_t>(n);
  return low != 0 ? std::countr_zero(low)
                  : 64 + std::countr_zero(static_cast<std::uint64_t>(n >> 64));
}
inline int BitWidth(Uint128 n) {
  const auto high = static_cast<std::uint64_t>(n >> 64);
  return high != 0 ? 64 + std::bit_width(high)
                   : std::bit_width(static_cast<std::uint64_t>(n));
}
inline int PopCount(Uint128 n) {
  return std::popcount(static_cast<std::uint64_t>(n >> 64)) +
         std::popcount(static_cast<std::uint64_t>(n));
}

// Appends `sorted` (ascending by first address) to `merged` (ascending,
// none overlapping or touching), joining overlapping and adjacent ranges,
// so that `merged` stays so.
template <typename Range>
void AppendMergedRanges(std::span<const Range> sorted,
                        std::vector<Range>& merged) {
  using Traits = RangeTraits<Range>;
  for (const Range& range : sorted) {
    const auto first = Traits::First(range);
    if (!merged.empty()) {
      const auto back_first = Traits::First(merged.back());
      const auto back_last = Traits::Last(merged.back());
      // Overlapping, or adjacent: the last one ends just before this
      // begins (first is above back_last, so first - 1 does not wrap).
      if (first <= back_last || first - 1 == back_last) {
        merged.back() =
            Traits::Make(back_first, std::max(back_last, Traits::Last(range)));
        continue;
      }
    }
    merged.push_back(range);
  }
}

// The addresses of `from` that are not in `out`, both ascending, none
// overlapping or touching, in the same form. Takes time linear in their
// sizes.
template <typename Range>
std::vector<Range> SubtractSortedRanges(std::span<const Range> from,
                                        std::span<const Range> out) {
  using Traits = RangeTraits<Range>;
  std::vector<Range> left;
  std::size_t j = 0;
  for (const Range& range : from) {
    auto first = Traits::First(range);
    const auto last = Traits::Last(range);
    while (j < out.size() && Traits::Last(out[j]) < first) ++j;
    bool covered = false;
    for (std::size_t k = j; k < out.size() && Traits::First(out[k]) <= last;
         ++k) {
      if (Traits::First(out[k]) > first) {
        left.push_back(Traits::Make(first, Traits::First(out[k]) - 1));
      }
      if (Traits::Last(out[k]) >= last) {
        covered = true;
        break;
      }
      first = std::max(first, Traits::Last(out[k]) + 1);
    }
    if (!covered) left.push_back(Traits::Make(first, last));
  }
  return left;
}

// Calls visit(address, prefix_length) with each of the fewest CIDR blocks
// that cover exactly the addresses of `merged` (ascending, none overlapping
// or touching), ascending. A union of ranges with arbitrary ends has ten
// times as many blocks as ranges: visiting them keeps none in memory.
template <typename Range, typename Visit>
void ForEachCidrOf(std::span<const Range> merged, Visit visit) {
  using Traits = RangeTraits<Range>;
  using Number = typename Traits::Number;
  constexpr Number kMax = ~Number{0};
  for (const Range& range : merged) {
    // From the first address on, each block is the largest that starts
    // there (as many addresses as its lowest set bit is worth, any number
    // at address 0) and ends at the range's end or before it. The blocks
    // grow up to the middle of the range and shrink after it.
    Number address = Traits::First(range);
    const Number last = Traits::Last(range);
    for (;;) {
      const Number after = last - address;  // addresses after `address`
      const int fit = after == kMax ? Traits::kBits : BitWidth(after + 1) - 1;
      const int size_bits =
          address == 0 ? fit : std::min(CountTrailingZeros(address), fit);
      visit(address, Traits::kBits - size_bits);
      if (size_bits == Traits::kBits) break;
      const Number block_last = address + ((Number{1} << size_bits) - 1);
      if (block_last == last) break;
      address = block_last + 1;
    }
  }
}

// The number of blocks of ForEachCidrOf.
template <typename Range>
std::uint64_t CountCidrOf(std::span<const Range> merged) {
  using Traits = RangeTraits<Range>;
  using Number = typename Traits::Number;
  // As ForEachCidrOf finds them: one block for each bit of the distances
  // from the first address to the middle and from the middle to the end.
  std::uint64_t count = 0;
  for (const Range& range : merged) {
    const Number first = Traits::First(range);
    const Number last = Traits::Last(range);
    const Number after = last - first;
    if (after == ~Number{0}) {
      ++count;
      continue;
    }
    const Number size = after + 1;
    if ((size & (size - 1)) == 0 && (first & (size - 1)) == 0) {
      ++count;
      continue;
    }
    const int h = BitWidth(static_cast<Number>(first ^ last));
    const Number middle = last >> (h - 1) << (h - 1);
    count += static_cast<std::uint64_t>(PopCount(middle - first) +
                                        PopCount(last - middle + 1));
  }
  return count;
}

}  // namespace kavrel
