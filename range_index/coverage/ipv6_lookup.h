// Ipv6Lookup: which IPv6 ranges of a database hold an address, and the
// best of them.
//
// The ranges are kept sorted by their first address (the larger of two
// that begin together first), with the largest last address of every
// prefix of them: a lookup of all ranges finds the last
// one that begins at or before the address and walks back while earlier
// ones may still hold it. The best range of each address, the smallest
// that holds it (the first in Ipv6Records' order among equals), is found
// once for every stretch of addresses between two ranges' ends, so that a
// best lookup is one binary search: among the stretches of the address's
// top 16 bits (an index of them), over their first addresses' high 64 bits
// (half the memory of whole addresses), the low ones read only where the
// high ones are equal.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "range_index/addresses/ipv6_address.h"
#include "range_index/base/huge_page_allocator.h"
#include "range_index/records/ipv6_records.h"

namespace kavrel {

class Ipv6Lookup {
 public:
  // What a lookup is made for: Find and Best (and ForEachStretch), or
  // ForEachStretch alone (the others then must not be called), which
  // takes a fraction of the time and memory.
  enum class Use { kLookups, kStretches };

  // Indexes the ranges of `records` for `use`; keeps no reference to them.
  explicit Ipv6Lookup(const Ipv6Records& records, Use use = Use::kLookups);

  // Appends to `indexes` the indexes in Ipv6Records::ranges of the ranges
  // that hold `address`, ascending.
  void Find(Ipv6Address address, std::vector<std::uint32_t>& indexes) const;

  // The index of the best range that holds `address`, or nullopt.
  std::optional<std::uint32_t> Best(Ipv6Address address) const;

  // The number of stretches that ForEachStretch visits, at most.
  std::size_t stretch_count() const { return stretches_.first.size(); }

  // Calls visit(first, last, index) for each stretch of addresses, in
  // order, that one best range holds (`index`, in Ipv6Records::ranges):
  // neighbouring stretches have other best ranges, or one has none. Of
  // the stretches numbered from `begin` to `end` (at most stretch_count())
  // alone, where given: a share of them, for a thread of its own.
  template <typename Visit>
  void ForEachStretch(const Visit& visit, std::size_t begin = 0,
                      std::size_t end = SIZE_MAX) const {
    const std::size_t count = stretches_.first.size();
    for (std::size_t i = begin; i < std::min(end, count); ++i) {
      if (stretches_.best[i] == kNone) continue;
      const Uint128 last =
          i + 1 < count ? stretches_.first[i + 1] - 1 : kMaxUint128;
      visit(stretches_.first[i], last, stretches_.best[i]);
    }
  }

 private:
  // Fills by_first_ with `ranges`, by first address, the larger of two
  // that begin together first, then by index; in parts at once.
  void SortByFirst(std::span<const Ipv6Range> ranges);
  // Stretch i runs from first[i] to the address before first[i + 1] (or
  // the space's end); its best range is best[i], kNone for none.
  struct Stretches {
    UnfilledLargeVector<Uint128> first;
    UnfilledLargeVector<std::uint32_t> best;

    // Appends a stretch from `at` whose best range is `best_range`,
    // joining it to the one before where that has the same best, taking
    // its place where it begins at the same address.
    void Push(Uint128 at, std::uint32_t best_range);
  };
  // Makes the stretches of ranges that nest or lie apart, with a stack,
  // in parts at once; false where two overlap otherwise (the stretches
  // then half made).
  bool SweepNested();
  // Makes into `stretches` those of by_first_'s ranges from `begin` to
  // `end`, none of which is held by a range before `begin`; the first is
  // the stretch from :: where `from_the_start`, and the last that of none
  // after the last range closes. False as SweepNested.
  bool SweepNestedPart(std::size_t begin, std::size_t end, bool from_the_start,
                       Stretches& stretches) const;
  // Makes the stretches of any ranges, with a sweep of those that hold
  // each address by size.
  void SweepOverlapping();

  struct IndexedRange {
    Uint128 first;
    Uint128 last;
    std::uint32_t index;
  };
  // The large arrays take huge pages, as a record list's do (a fresh page
  // costs a fault).
  UnfilledLargeVector<IndexedRange> by_first_;
  UnfilledLargeVector<Uint128> max_last_;  // of by_first_'s first i + 1
  static constexpr std::uint32_t kNone = UINT32_MAX;
  Stretches stretches_;
  // The high and low 64 bits of each stretch's first address, and for each
  // value of an address's top 16 bits (and one more) the first stretch
  // whose first address has them or greater ones.
  UnfilledLargeVector<std::uint64_t> stretch_high_;
  UnfilledLargeVector<std::uint64_t> stretch_low_;
  std::vector<std::uint32_t> stretch_of_top_;
};

}  // namespace kavrel
