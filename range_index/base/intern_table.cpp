#include "range_index/base/intern_table.h"

#include <algorithm>

#include "range_index/base/error.h"

namespace kavrel {

void InternTable::Reserve(std::size_t count) { hashes_.reserve(count); }

void InternTable::MakeRoomForOneMore() {
  if (hashes_.size() >= kEmptySlot - 1)
    RaiseError("The database has too many places");
  if ((hashes_.size() + 1) * 2 <= slots_.size()) return;
  Rehash(std::max<std::size_t>(64, slots_.size() * 2));
}

void InternTable::Rehash(std::size_t slot_count) {
  std::vector<std::uint32_t>().swap(slots_);  // before the larger one
  slots_.assign(slot_count, kEmptySlot);
  const std::size_t mask = slot_count - 1;
  for (std::uint32_t number = 0; number < hashes_.size(); ++number) {
    std::size_t slot = hashes_[number] & mask;
    while (slots_[slot] != kEmptySlot) slot = (slot + 1) & mask;
    slots_[slot] = number;
  }
}

}  // namespace kavrel
