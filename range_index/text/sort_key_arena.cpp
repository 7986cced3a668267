#include "range_index/text/sort_key_arena.h"

#include <algorithm>

#include "range_index/base/error.h"

namespace kavrel {
namespace {

// Blocks double from the first size to the largest: a few keys take little
// room, and a million waste little at the end of each block.
constexpr std::size_t kFirstBlockSize = std::size_t{4} << 10;
constexpr std::size_t kLargestBlockSize = std::size_t{1} << 20;

}  // namespace

SortKeyArena::SortKeyArena(const Collator& collator, Strength strength,
                           std::size_t count)
    : collator_(&collator), strength_(strength) {
  ends_.reserve(count);
}

void SortKeyArena::Append(std::u16string_view text) {
  // A key takes a few bytes for each character; a block that may not hold
  // this one is closed rather than grown, which would copy its keys.
  const std::size_t estimate = text.size() * 4 + 16;
  if (blocks_.empty() ||
      blocks_.back().size() + estimate > blocks_.back().capacity()) {
    if (blocks_.size() >= UINT32_MAX) RaiseError("Too many sort keys");
    const std::size_t block_size =
        blocks_.empty()
            ? kFirstBlockSize
            : std::min(blocks_.back().capacity() * 2, kLargestBlockSize);
    blocks_.emplace_back().reserve(std::max(block_size, estimate));
  }
  std::string& block = blocks_.back();
  if (strength_ == Strength::kPrimary) {
    collator_->AppendPrimarySortKey(text, block);
  } else {
    collator_->AppendSortKey(text, block);
  }
  if (block.size() > UINT32_MAX) RaiseError("Sort key too long");
  ends_.push_back({static_cast<std::uint32_t>(blocks_.size() - 1),
                   static_cast<std::uint32_t>(block.size())});
}

std::string_view SortKeyArena::operator[](std::size_t index) const {
  const End end = ends_[index];
  const bool first_in_block = index == 0 || ends_[index - 1].block != end.block;
  const std::uint32_t start = first_in_block ? 0 : ends_[index - 1].offset;
  return std::string_view(blocks_[end.block]).substr(start, end.offset - start);
}

}  // namespace kavrel
