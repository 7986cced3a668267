// Finding the span of an address among the spans of BestRecordSpans, for
// tools that look up millions of addresses: an index by the top 20 bits of
// the address (4 MiB) narrows each search to the spans of its /20, about
// one for a database of a million ranges.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "range_index/base/huge_page_allocator.h"
#include "range_index/coverage/best_record.h"

namespace kavrel {

class SpanIndex {
 public:
  // Indexes `spans`, ascending and disjoint, which must outlive the index.
  explicit SpanIndex(std::span<const RecordSpan> spans);

  // The span that holds `address`, or nullptr when none does.
  const RecordSpan* Find(std::uint32_t address) const;

  // The most addresses that FindMany takes at once.
  static constexpr std::size_t kManyAtOnce = 64;

  // Sets found[i] to Find(addresses[i]) for each of `addresses` (at most
  // kManyAtOnce; `found` as many), reading the memory of each step for all
  // of them before waiting for any, so that the waits overlap: many times
  // faster than one Find after another where the spans are out of the
  // processor's caches.
  void FindMany(std::span<const std::uint32_t> addresses,
                std::span<const RecordSpan*> found) const;

 private:
  // The index has a place for each block of addresses of this many top
  // bits.
  static constexpr int kBlockBits = 20;

  std::span<const RecordSpan> spans_;
  // For each /20, and one past the last: the first span that ends in it or
  // after it.
  UnfilledLargeVector<std::uint32_t> first_of_block_;
};

}  // namespace kavrel
