// Finding the span of an address among the spans of BestRecordSpans, for
// tools that look up millions of addresses: an index by the top 20 bits of
// the address (4 MiB) narrows each search to the spans of its /20, about
// one for a database of a million ranges.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "range_index/coverage/best_record.h"

namespace kavrel {

class SpanIndex {
 public:
  // Indexes `spans`, ascending and disjoint, which must outlive the index.
  explicit SpanIndex(std::span<const RecordSpan> spans);

  // The span that holds `address`, or nullptr when none does.
  const RecordSpan* Find(std::uint32_t address) const;

 private:
  std::span<const RecordSpan> spans_;
  // For each /20, and one past the last: the first span that ends in it or
  // after it.
  std::vector<std::uint32_t> first_of_block_;
};

}  // namespace kavrel
