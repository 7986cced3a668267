/*
 * Sizes and searches the slot array, whose length stays a power of two so that a mask can pick the
 * slot.
 */
#include "range_index/base/intern_table.h"

#include <algorithm>

#include "range_index/base/error.h"

namespace kavrel {

void InternTable::Reserve(std::size_t count) {
  // For 100 texts, 64 doubles to 256, the first size holding 200.
  std::size_t slot_count = std::max<std::size_t>(64, slots_.size());
  while (slot_count < 2 * count) slot_count *= 2;
  if (slot_count > slots_.size()) Rehash(slot_count);
}

std::uint32_t InternTable::Candidate(Hashed hashed) const {
  if (slots_.empty() || hashed.keyed != keyed_) return kNoNumber;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hashed.hash & mask, probes = 0;
       slots_[slot] != kEmptySlot && probes <= kLongestProbe;
       slot = (slot + 1) & mask, ++probes) {
    if (HashIn(slots_[slot]) == hashed.hash) return NumberIn(slots_[slot]);
  }
  return kNoNumber;
}

void InternTable::MakeRoomForOneMore() {
  // Stops before kNoNumber could be given out as a number.
  if (count_ >= UINT32_MAX - 1) RaiseError("The database has too many places");
  // With 64 slots, the 33rd text brings the doubling to 128.
  if ((std::size_t{count_} + 1) * 2 <= slots_.size()) return;
  Rehash(std::max<std::size_t>(64, slots_.size() * 2));
}

void InternTable::Rehash(std::size_t slot_count) {
  std::vector<std::uint64_t> old(slot_count, kEmptySlot);
  old.swap(slots_);
  const std::size_t mask = slot_count - 1;
  for (const std::uint64_t taken : old) {
    if (taken == kEmptySlot) continue;
    // The stored hash is enough to place a slot again, so no text is read.
    std::size_t slot = HashIn(taken) & mask;
    while (slots_[slot] != kEmptySlot) slot = (slot + 1) & mask;
    slots_[slot] = taken;
  }
}

}  // namespace kavrel
