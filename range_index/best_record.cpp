#include "range_index/best_record.h"

namespace kavrel {

std::optional<std::uint32_t> BestRecord::Find(std::uint32_t address) const {
  positions_.clear();
  lookup_.Find(address, positions_);
  std::optional<std::uint32_t> best;
  std::uint64_t best_size = 0;
  RangeBuffer buffer;
  // In record order: a later range wins only when it is smaller.
  for (std::uint32_t position : positions_) {
    const std::optional<AddressRange> range =
        records_.AddressRangeOf(position, buffer);
    if (range && (!best || range->size() < best_size)) {
      best = position;
      best_size = range->size();
    }
  }
  return best;
}

}  // namespace kavrel
