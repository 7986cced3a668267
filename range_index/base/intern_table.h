// InternTable numbers distinct texts in the order they first come: equal
// texts get one number. It is a hash table of the numbers, by open
// addressing, with a 32-bit hash of each text; the texts themselves stay
// with the caller, who tells the table the text of a number when asked.
//
// The texts come from files, and a file must not be able to choose where
// they land (hash flooding). The table hashes with the standard library's
// fast hash until an insertion has to step over more than kLongestProbe
// taken slots, which ordinary texts never make it do; it then hashes every
// text anew with a keyed hash (keyed_hash.h), whose key a file's author
// cannot know, and keeps to it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "range_index/base/keyed_hash.h"

namespace kavrel {

class InternTable {
 public:
  // More steps than this in one insertion, and the table keys its hash.
  static constexpr std::size_t kLongestProbe = 64;

  // The number of `text`: the number of the equal text interned before, or
  // else the next number, size(), which `text` then takes; `second` is true
  // in that case. `text_of(number)` must give the text of each number taken
  // before. Throws Error when all 2^32 - 1 numbers are taken.
  template <typename TextOf>
  std::pair<std::uint32_t, bool> Intern(std::string_view text,
                                        const TextOf& text_of);

  // The number of distinct texts interned.
  std::uint32_t size() const {
    return static_cast<std::uint32_t>(hashes_.size());
  }

  // The most slots taken by others that an insertion had to step over: a
  // few for texts of any kind, and never more than kLongestProbe.
  std::size_t longest_probe() const { return longest_probe_; }

  // Whether the table has gone over to the keyed hash.
  bool keyed() const { return keyed_; }

  // Makes room for `count` distinct texts in all.
  void Reserve(std::size_t count);

 private:
  static constexpr std::uint32_t kEmptySlot = UINT32_MAX;

  std::uint32_t HashOf(std::string_view text) const {
    return static_cast<std::uint32_t>(
        keyed_ ? KeyedHash(text) : std::hash<std::string_view>{}(text));
  }

  // Doubles the slots once they are half full, and makes sure a new number
  // is left.
  void MakeRoomForOneMore();
  // Places every number in `slot_count` empty slots by its hash.
  void Rehash(std::size_t slot_count);

  std::vector<std::uint32_t> slots_;
  std::vector<std::uint32_t> hashes_;  // by number
  std::size_t longest_probe_ = 0;
  bool keyed_ = false;
};

template <typename TextOf>
std::pair<std::uint32_t, bool> InternTable::Intern(std::string_view text,
                                                   const TextOf& text_of) {
  MakeRoomForOneMore();
  const std::uint32_t hash = HashOf(text);
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  std::size_t probes = 0;
  for (; slots_[slot] != kEmptySlot; slot = (slot + 1) & mask, ++probes) {
    const std::uint32_t number = slots_[slot];
    if (hashes_[number] == hash && text_of(number) == text) {
      return {number, false};
    }
    if (probes == kLongestProbe && !keyed_) {
      // Texts chosen to collide: hash them all anew, with the key.
      keyed_ = true;
      for (std::uint32_t n = 0; n < hashes_.size(); ++n) {
        hashes_[n] = HashOf(text_of(n));
      }
      Rehash(slots_.size());
      return Intern(text, text_of);
    }
  }
  const std::uint32_t number = size();
  hashes_.push_back(hash);
  slots_[slot] = number;
  longest_probe_ = std::max(longest_probe_, probes);
  return {number, true};
}

}  // namespace kavrel
