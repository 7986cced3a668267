#include "range_index/ranges_by_first.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>
#include <vector>

#include "range_index/two_threads.h"

namespace kavrel {
namespace {

// The first pass sorts by the high 11 bits of the first address into 2048
// buckets; a bucket then holds about 500 of a million ranges spread over
// the address space, and sorting it by the 21 low bits stays within the
// first- and second-level caches.
constexpr int kLowBits = 21;
constexpr std::size_t kBuckets = std::size_t{1} << (32 - kLowBits);
// The low bits are sorted in three passes of 7 bits.
constexpr int kDigitBits = 7;
constexpr int kDigitPasses = 3;
constexpr std::uint32_t kDigitMask = (1u << kDigitBits) - 1;
// Buckets this small, and the values that a bucket's first pass leaves,
// are sorted by insertion.
constexpr std::size_t kInsertionSortMax = 32;

using BucketCounts = std::array<std::uint32_t, kBuckets>;

std::uint32_t BucketOf(const IndexedRange& range) {
  return range.range.first >> kLowBits;
}

// Reads the ranges of records [begin, end) into `out` onwards, counting
// them by bucket; returns the end of what it wrote.
IndexedRange* ReadRanges(const RecordList& records, std::uint32_t begin,
                         std::uint32_t end, IndexedRange* out,
                         BucketCounts& counts) {
  RangeBuffer buffer;
  for (std::uint32_t position = begin; position < end; ++position) {
    if (const auto range = records.AddressRangeOf(position, buffer)) {
      *out = IndexedRange{*range, position};
      ++counts[BucketOf(*out)];
      ++out;
    }
  }
  return out;
}

// Sorts `count` ranges by their first address by insertion, in place,
// keeping the order of equal ones.
void InsertionSort(IndexedRange* ranges, std::size_t count) {
  for (std::size_t i = 1; i < count; ++i) {
    const IndexedRange range = ranges[i];
    std::size_t j = i;
    for (; j > 0 && ranges[j - 1].range.first > range.range.first; --j) {
      ranges[j] = ranges[j - 1];
    }
    ranges[j] = range;
  }
}

// Sorts `count` ranges of one bucket from `from` into `to` by the low bits
// of their first address in passes of kDigitBits bits, keeping the order
// of equal ones; `from` is overwritten.
void DigitSort(IndexedRange* from, IndexedRange* to, std::size_t count) {
  std::array<std::array<std::uint32_t, kDigitMask + 1>, kDigitPasses> starts{};
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t first = from[i].range.first;
    for (int pass = 0; pass < kDigitPasses; ++pass) {
      ++starts[pass][first >> (kDigitBits * pass) & kDigitMask];
    }
  }
  bool in_to = false;
  for (int pass = 0; pass < kDigitPasses; ++pass) {
    auto& next = starts[pass];
    // A pass in which all ranges share the digit would move nothing.
    if (std::find(next.begin(), next.end(), count) != next.end()) continue;
    std::uint32_t start = 0;
    for (std::uint32_t& digit_start : next) {
      start += std::exchange(digit_start, start);
    }
    const IndexedRange* source = in_to ? to : from;
    IndexedRange* target = in_to ? from : to;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t digit =
          source[i].range.first >> (kDigitBits * pass) & kDigitMask;
      target[next[digit]++] = source[i];
    }
    in_to = !in_to;
  }
  if (!in_to) std::copy(from, from + count, to);
}

// Sorts `count` ranges of one bucket from `from` into `to` by the low bits
// of their first address, keeping the order of equal ones; `from` is
// overwritten. `counts` is room for counting, kept between calls.
void SortBucket(IndexedRange* from, IndexedRange* to, std::size_t count,
                std::vector<std::uint32_t>& counts) {
  if (count <= kInsertionSortMax) {
    std::copy(from, from + count, to);
    InsertionSort(to, count);
    return;
  }
  // Ranges spread over the bucket, as they mostly are, take one pass by
  // about as many of the high low bits as the bucket has ranges, which
  // leaves a few at most with each value, and an insertion sort to finish.
  // Ranges bunched closer than that take the passes over all low bits.
  const int bits = std::min<int>(std::bit_width(count) - 1, kLowBits);
  const int shift = kLowBits - bits;
  const std::uint32_t mask = (1u << bits) - 1;
  counts.assign(std::size_t{1} << bits, 0);
  std::uint32_t most = 0;
  for (std::size_t i = 0; i < count; ++i) {
    most = std::max(most, ++counts[from[i].range.first >> shift & mask]);
  }
  if (most > kInsertionSortMax) {
    DigitSort(from, to, count);
    return;
  }
  std::uint32_t start = 0;
  for (std::uint32_t& value_start : counts) {
    start += std::exchange(value_start, start);
  }
  for (std::size_t i = 0; i < count; ++i) {
    to[counts[from[i].range.first >> shift & mask]++] = from[i];
  }
  InsertionSort(to, count);
}

}  // namespace

RangesByFirst SortRangesByFirst(const RecordList& records) {
  const auto count = static_cast<std::uint32_t>(records.size());
  RangesByFirst sorted;
  sorted.ranges.resize(count);
  UnfilledLargeVector<IndexedRange> scattered(count);

  // Each thread reads its half of the records into its part of `ranges`.
  struct Half {
    std::uint32_t begin;
    std::uint32_t end;
    std::uint32_t read_end = 0;
    BucketCounts counts{};
  };
  std::array<Half, 2> halves = {Half{0, count / 2}, Half{count / 2, count}};
  InTwoThreads([&](int thread) {
    Half& half = halves[thread];
    IndexedRange* const out = sorted.ranges.data() + half.begin;
    half.read_end = static_cast<std::uint32_t>(
        ReadRanges(records, half.begin, half.end, out, half.counts) -
        sorted.ranges.data());
  });

  // Both scatter their ranges into the buckets; in each bucket the first
  // half's ranges come before the second's, so record order is kept.
  std::array<BucketCounts, 2> next{};
  std::array<std::uint32_t, kBuckets + 1> bucket_begin{};
  std::uint32_t total = 0;
  for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
    bucket_begin[bucket] = total;
    for (int thread = 0; thread < 2; ++thread) {
      next[thread][bucket] = total;
      total += halves[thread].counts[bucket];
    }
  }
  bucket_begin[kBuckets] = total;
  InTwoThreads([&](int thread) {
    const Half& half = halves[thread];
    BucketCounts& to = next[thread];
    for (std::uint32_t i = half.begin; i < half.read_end; ++i) {
      const IndexedRange& range = sorted.ranges[i];
      scattered[to[BucketOf(range)]++] = range;
    }
  });

  // The buckets are shared out at the one that holds the middle range; each
  // thread sorts its buckets back into `ranges` and takes the running
  // largest last address over its part.
  const auto middle_bucket = static_cast<std::size_t>(
      std::upper_bound(bucket_begin.begin(), bucket_begin.end(), total / 2) -
      bucket_begin.begin() - 1);
  const std::array<std::size_t, 3> bucket_bounds = {0, middle_bucket, kBuckets};
  sorted.firsts.resize(total);
  sorted.max_last.resize(total);
  InTwoThreads([&](int thread) {
    std::vector<std::uint32_t> counts;
    for (std::size_t bucket = bucket_bounds[thread];
         bucket < bucket_bounds[thread + 1]; ++bucket) {
      const std::uint32_t begin = bucket_begin[bucket];
      SortBucket(scattered.data() + begin, sorted.ranges.data() + begin,
                 bucket_begin[bucket + 1] - begin, counts);
    }
    std::uint32_t max_last = 0;
    for (std::uint32_t i = bucket_begin[bucket_bounds[thread]];
         i < bucket_begin[bucket_bounds[thread + 1]]; ++i) {
      max_last = std::max(max_last, sorted.ranges[i].range.last);
      sorted.max_last[i] = max_last;
      sorted.firsts[i] = sorted.ranges[i].range.first;
    }
  });
  // The second part's running largest takes in the first part's.
  const std::uint32_t split = bucket_begin[middle_bucket];
  if (split > 0) {
    const std::uint32_t first_part_max = sorted.max_last[split - 1];
    for (std::uint32_t i = split;
         i < total && sorted.max_last[i] < first_part_max; ++i) {
      sorted.max_last[i] = first_part_max;
    }
  }
  sorted.ranges.resize(total);
  return sorted;
}

}  // namespace kavrel
