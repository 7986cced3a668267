#include "range_index/coverage/span_index.h"

#include <algorithm>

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

}  // namespace kavrel
