// SortKeyArena holds the collation keys of many texts, for sorting them.
//
// A key of a short name is some twenty bytes, less than the bookkeeping of a
// std::string of its own. The arena writes the keys one after another into
// blocks of up to 1 MiB, so that a million keys take their bytes and eight
// bytes each, and adding a key never copies the ones before it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "range_index/text/collator.h"

namespace kavrel {

class SortKeyArena {
 public:
  enum class Strength { kSecondary, kPrimary };

  // Keys of `strength` by `collator`, which must outlive the arena, with
  // room for `count` keys.
  SortKeyArena(const Collator& collator, Strength strength, std::size_t count);

  // Appends the key of `text`; it is key number size() - 1.
  void Append(std::u16string_view text);

  std::size_t size() const { return ends_.size(); }

  // Key number `index`, which must be below size(). The view lives as long
  // as the arena.
  std::string_view operator[](std::size_t index) const;

 private:
  // Where a key ends: its block and its end in that block. A key starts
  // where the one before it ends, or at the start of a new block.
  struct End {
    std::uint32_t block;
    std::uint32_t offset;
  };

  const Collator* collator_;
  Strength strength_;
  std::vector<std::string> blocks_;
  std::vector<End> ends_;
};

}  // namespace kavrel
