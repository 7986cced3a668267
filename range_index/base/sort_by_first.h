// Reading a large number of address ranges and sorting them by their first
// address, in parts at once.
//
// Each part's thread reads its share of the inputs; all then scatter what
// they read into 2048 buckets by the high 11 bits of the first address,
// and share out the buckets. A bucket of a million ranges spread over the
// address space holds about 500, so sorting it by the 21 low bits stays within
// the processor's first- and second-level caches: one pass by about as many of
// those bits as the bucket has ranges and an insertion sort, or three passes of
// 7 bits where ranges are bunched closer than that. The sort is stable and
// takes time linear in the number of ranges.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "range_index/base/huge_page_allocator.h"
#include "range_index/base/in_parallel.h"

namespace kavrel {

// The bits of a first address below those of its block (see
// ReadSortedByFirst).
inline constexpr int kBlockBits = 21;

namespace sort_by_first_internal {

constexpr int kLowBits = kBlockBits;
constexpr std::size_t kBuckets = std::size_t{1} << (32 - kLowBits);
constexpr int kDigitBits = 7;
constexpr int kDigitPasses = 3;
constexpr std::uint32_t kDigitMask = (1u << kDigitBits) - 1;
// Buckets this small, and the values that a bucket's first pass leaves,
// are sorted by insertion.
constexpr std::size_t kInsertionSortMax = 32;
// Fewer inputs than this are read and sorted on the calling thread alone.
constexpr std::size_t kPartsFrom = std::size_t{1} << 16;

using BucketCounts = std::array<std::uint32_t, kBuckets>;

// Sorts `count` items by first address by insertion, in place, keeping
// the order of equal ones.
template <typename Item, typename FirstOf>
void InsertionSort(Item* items, std::size_t count, const FirstOf& first_of) {
  for (std::size_t i = 1; i < count; ++i) {
    const Item item = items[i];
    std::size_t j = i;
    for (; j > 0 && first_of(items[j - 1]) > first_of(item); --j) {
      items[j] = items[j - 1];
    }
    items[j] = item;
  }
}

// Sorts `count` items from `from` into `to` by the low bits of their first
// address in passes of kDigitBits bits, keeping the order of equal ones;
// `from` is overwritten.
template <typename Item, typename FirstOf>
void DigitSort(Item* from, Item* to, std::size_t count,
               const FirstOf& first_of) {
  std::array<std::array<std::uint32_t, kDigitMask + 1>, kDigitPasses> starts{};
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t first = first_of(from[i]);
    for (int pass = 0; pass < kDigitPasses; ++pass) {
      ++starts[pass][first >> (kDigitBits * pass) & kDigitMask];
    }
  }
  bool in_to = false;
  for (int pass = 0; pass < kDigitPasses; ++pass) {
    auto& next = starts[pass];
    // A pass in which all items share the digit would move nothing.
    if (std::find(next.begin(), next.end(), count) != next.end()) continue;
    std::uint32_t start = 0;
    for (std::uint32_t& digit_start : next) {
      start += std::exchange(digit_start, start);
    }
    const Item* source = in_to ? to : from;
    Item* target = in_to ? from : to;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t digit =
          first_of(source[i]) >> (kDigitBits * pass) & kDigitMask;
      target[next[digit]++] = source[i];
    }
    in_to = !in_to;
  }
  if (!in_to) std::copy(from, from + count, to);
}

// Sorts the `count` items of one bucket from `from` into `to` by the low
// bits of their first address, keeping the order of equal ones; `from` is
// overwritten. `counts` is room for counting, kept between calls.
template <typename Item, typename FirstOf>
void SortBucket(Item* from, Item* to, std::size_t count,
                std::vector<std::uint32_t>& counts, const FirstOf& first_of) {
  if (count <= kInsertionSortMax) {
    std::copy(from, from + count, to);
    InsertionSort(to, count, first_of);
    return;
  }
  // Items spread over the bucket, as they mostly are, take one pass by
  // about as many of the high low bits as the bucket has items, which
  // leaves a few at most with each value, and an insertion sort to finish.
  const int bits = std::min<int>(std::bit_width(count) - 1, kLowBits);
  const int shift = kLowBits - bits;
  const std::uint32_t mask = (1u << bits) - 1;
  counts.assign(std::size_t{1} << bits, 0);
  std::uint32_t most = 0;
  for (std::size_t i = 0; i < count; ++i) {
    most = std::max(most, ++counts[first_of(from[i]) >> shift & mask]);
  }
  if (most > kInsertionSortMax) {
    DigitSort(from, to, count, first_of);
    return;
  }
  std::uint32_t start = 0;
  for (std::uint32_t& value_start : counts) {
    start += std::exchange(value_start, start);
  }
  for (std::size_t i = 0; i < count; ++i) {
    to[counts[first_of(from[i]) >> shift & mask]++] = from[i];
  }
  InsertionSort(to, count, first_of);
}

}  // namespace sort_by_first_internal

// Reads items for inputs 0 up to `count` and returns them sorted by
// first_of(item), a std::uint32_t, items with equal ones in input order.
// read(part, begin, end, append) reads the items of inputs [begin, end),
// at most one an input, passing each to append(item); it is called once
// for each of `parts` parts (1 to kMaxParallelWidth), which together cover
// the inputs in order, on as many threads at once where there are many
// inputs, or once, as part 0, on this thread where there are few. Then
// each part's share of the sorted items is passed to finish(part, run,
// begin, block) as it comes to stand in order, while it is still in the
// processor's caches: in runs (a std::span<const Item>, possibly empty),
// ascending, each with its index in the sorted items and the block of
// first addresses that it holds all items of: [block << kBlockBits,
// (block + 1) << kBlockBits). The parts' shares follow one another, and
// together hold each block once. An exception from read or finish is
// thrown here once all parts have returned.
template <typename Item, typename FirstOf, typename Read, typename Finish>
UnfilledLargeVector<Item> ReadSortedByFirst(std::size_t count, unsigned parts,
                                            const Read& read,
                                            const FirstOf& first_of,
                                            const Finish& finish) {
  using namespace sort_by_first_internal;
  if (count < kPartsFrom || parts == 0) parts = 1;
  UnfilledLargeVector<Item> sorted(count);
  UnfilledLargeVector<Item> scattered(count);

  // Each part reads into its share of `sorted` and counts it by bucket.
  struct Part {
    std::size_t begin;
    std::size_t end;
    std::size_t read_end = 0;
    BucketCounts counts{};
  };
  std::vector<Part> shares;
  shares.reserve(parts);
  for (unsigned part = 0; part < parts; ++part) {
    shares.push_back(
        {PartBound(count, parts, part), PartBound(count, parts, part + 1)});
  }
  InParallel(parts, [&](unsigned index) {
    Part& part = shares[index];
    Item* out = sorted.data() + part.begin;
    const auto append = [&out, &part, &first_of](const Item& item) {
      *out++ = item;
      ++part.counts[first_of(item) >> kLowBits];
    };
    read(index, part.begin, part.end, append);
    part.read_end = static_cast<std::size_t>(out - sorted.data());
  });

  // All scatter their items into the buckets; in each bucket the items of
  // earlier parts come first, so input order is kept.
  std::vector<BucketCounts> next(parts);
  std::vector<std::uint32_t> bucket_begin(kBuckets + 1);
  std::uint32_t total = 0;
  for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
    bucket_begin[bucket] = total;
    for (unsigned index = 0; index < parts; ++index) {
      next[index][bucket] = total;
      total += shares[index].counts[bucket];
    }
  }
  bucket_begin[kBuckets] = total;
  InParallel(parts, [&](unsigned index) {
    const Part& part = shares[index];
    BucketCounts& to = next[index];
    for (std::size_t i = part.begin; i < part.read_end; ++i) {
      scattered[to[first_of(sorted[i]) >> kLowBits]++] = sorted[i];
    }
  });

  // The buckets are shared out at those that hold the items that split
  // them evenly; each part sorts its buckets back into `sorted`, one after
  // another.
  std::vector<std::size_t> bucket_bounds(parts + 1, kBuckets);
  bucket_bounds[0] = 0;
  for (unsigned index = 1; index < parts; ++index) {
    const std::uint64_t item = std::uint64_t{total} * index / parts;
    bucket_bounds[index] = std::max(
        bucket_bounds[index - 1],
        static_cast<std::size_t>(
            std::upper_bound(bucket_begin.begin(), bucket_begin.end(), item) -
            bucket_begin.begin() - 1));
  }
  InParallel(parts, [&](unsigned index) {
    std::vector<std::uint32_t> counts;
    for (std::size_t bucket = bucket_bounds[index];
         bucket < bucket_bounds[index + 1]; ++bucket) {
      const std::size_t begin = bucket_begin[bucket];
      const std::size_t size = bucket_begin[bucket + 1] - begin;
      SortBucket(scattered.data() + begin, sorted.data() + begin, size, counts,
                 first_of);
      finish(index, std::span<const Item>(sorted.data() + begin, size), begin,
             static_cast<std::uint32_t>(bucket));
    }
  });
  sorted.resize(total);
  return sorted;
}

}  // namespace kavrel
