#include "range_index/coverage/span_index.h"

#include <algorithm>
#include <array>

namespace kavrel {

SpanIndex::SpanIndex(std::span<const RecordSpan> spans) : spans_(spans) {
  constexpr std::uint32_t kBlocks = 1u << kBlockBits;
  first_of_block_.resize(kBlocks + 1);
  std::size_t span = 0;
  for (std::uint32_t block = 0; block < kBlocks; ++block) {
    const std::uint32_t block_first = block << (32 - kBlockBits);
    while (span < spans.size() && spans[span].last < block_first) ++span;
    first_of_block_[block] = static_cast<std::uint32_t>(span);
  }
  first_of_block_[kBlocks] = static_cast<std::uint32_t>(spans.size());
}

const RecordSpan* SpanIndex::Find(std::uint32_t address) const {
  const std::uint32_t block = address >> (32 - kBlockBits);
  // The spans that may hold the address: from the first that ends in its
  // block to the first that ends in a later one, which may hold it too.
  const auto begin = spans_.begin() + first_of_block_[block];
  const auto end =
      spans_.begin() +
      std::min<std::size_t>(first_of_block_[block + 1] + 1, spans_.size());
  const auto it = std::partition_point(
      begin, end,
      [address](const RecordSpan& span) { return span.last < address; });
  if (it == end || it->first > address) return nullptr;
  return &*it;
}

void SpanIndex::FindMany(std::span<const std::uint32_t> addresses,
                         std::span<const RecordSpan*> found) const {
  const std::size_t count = std::min(addresses.size(), kManyAtOnce);
  // Each step's reads are of memory that the step before brought in, and
  // are used (not merely prefetched, which the processor may drop) so that
  // they are made.
  std::array<std::uint32_t, kManyAtOnce> first_span;
  for (std::size_t i = 0; i < count; ++i) {
    first_span[i] = first_of_block_[addresses[i] >> (32 - kBlockBits)];
  }
  std::array<bool, kManyAtOnce> first_ends_after;
  for (std::size_t i = 0; i < count; ++i) {
    first_ends_after[i] = first_span[i] < spans_.size() &&
                          spans_[first_span[i]].last >= addresses[i];
  }
  // Mostly the span sought is the first or one of the few after it, in
  // memory now read: they are walked, up to a few.
  constexpr std::size_t kWalk = 4;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t address = addresses[i];
    std::size_t span = first_span[i];
    if (span >= spans_.size()) {
      found[i] = nullptr;
      continue;
    }
    if (!first_ends_after[i]) {
      const std::size_t walk_end = std::min(span + kWalk, spans_.size());
      do {
        ++span;
      } while (span < walk_end && spans_[span].last < address);
      if (span == walk_end) {
        found[i] = Find(address);
        continue;
      }
    }
    found[i] = spans_[span].first <= address ? &spans_[span] : nullptr;
  }
}

}  // namespace kavrel
