// InternTable numbers distinct texts in the order they first come: equal
// texts get one number. It is a hash table of the numbers, by open
// addressing, with a 32-bit hash of each text; the texts themselves stay
// with the caller, who tells the table the text of a number when asked.
//
// The texts come from files, and a file must not be able to choose where
// they land (hash flooding). The table hashes with a fast unkeyed hash
// (UnkeyedHash) until an insertion has to step over more than kLongestProbe
// taken slots, which ordinary texts never make it do; it then hashes every
// text anew with a keyed hash (keyed_hash.h), whose key a file's author
// cannot know, and keeps to it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "range_index/base/keyed_hash.h"

namespace kavrel {

class InternTable {
 public:
  // More steps than this in one insertion, and the table keys its hash.
  static constexpr std::size_t kLongestProbe = 64;
  // No number: what Candidate gives for a text not seen.
  static constexpr std::uint32_t kNoNumber = UINT32_MAX;

  // A text's hash, as the table hashed texts when it was taken.
  struct Hashed {
    std::uint32_t hash;
    bool keyed;
  };

  // The number of `text`: the number of the equal text interned before, or
  // else the next number, size(), which `text` then takes; `second` is true
  // in that case. `text_of(number)` must give the text of each number taken
  // before. Throws Error when all 2^32 - 1 numbers are taken.
  template <typename TextOf>
  std::pair<std::uint32_t, bool> Intern(std::string_view text,
                                        const TextOf& text_of) {
    return Intern(text, Hash(text), text_of);
  }

  // The same for a text hashed before by Hash(), so that many texts can be
  // hashed and their slots fetched (Prefetch, Candidate) before the first
  // is interned: the table's memory is then read while other work goes on.
  template <typename TextOf>
  std::pair<std::uint32_t, bool> Intern(std::string_view text, Hashed hashed,
                                        const TextOf& text_of);

  // The hash of `text`, for Intern.
  Hashed Hash(std::string_view text) const { return {HashOf(text), keyed_}; }

  // Asks the processor to fetch the slot where a text of `hashed` is looked
  // for, without waiting for it.
  void Prefetch(Hashed hashed) const {
    if (slots_.empty()) return;
    __builtin_prefetch(&slots_[hashed.hash & (slots_.size() - 1)]);
  }

  // The number of the first text met, on the way a text of `hashed` is
  // looked for, whose hash is the same: most likely the text's own, so that
  // the caller can fetch its text too before interning. kNoNumber when
  // there is none.
  std::uint32_t Candidate(Hashed hashed) const;

  // The number of distinct texts interned.
  std::uint32_t size() const { return count_; }

  // The hash the table starts with: a multiply-and-shift hash of eight
  // bytes a step, a few cycles for a place's names.
  static std::uint32_t UnkeyedHash(std::string_view text) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::uint64_t hash = size * kMultiplier;
    const auto mix = [&hash](std::uint64_t word) {
      hash = (hash ^ word) * kMultiplier;
      hash ^= hash >> 29;
    };
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + at, sizeof word);
      mix(word);
    }
    if (at < size) {
      std::uint64_t word = 0;
      for (std::size_t i = at; i < size; ++i) {
        word |= std::uint64_t{static_cast<unsigned char>(data[i])}
                << (8 * (i - at));
      }
      mix(word);
    }
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 33;
    return static_cast<std::uint32_t>(hash);
  }

  // The most slots taken by others that an insertion had to step over: a
  // few for texts of any kind, and never more than kLongestProbe.
  std::size_t longest_probe() const { return longest_probe_; }

  // Whether the table has gone over to the keyed hash.
  bool keyed() const { return keyed_; }

  // Makes room for `count` distinct texts in all.
  void Reserve(std::size_t count);

 private:
  // A slot holds a text's hash in its upper half and its number in the
  // lower, so that most texts that differ are told apart without reading
  // them.
  static constexpr std::uint64_t kEmptySlot = UINT64_MAX;

  std::uint32_t HashOf(std::string_view text) const {
    return keyed_ ? static_cast<std::uint32_t>(KeyedHash(text))
                  : UnkeyedHash(text);
  }
  static std::uint32_t HashIn(std::uint64_t slot) {
    return static_cast<std::uint32_t>(slot >> 32);
  }
  static std::uint32_t NumberIn(std::uint64_t slot) {
    return static_cast<std::uint32_t>(slot);
  }

  // Doubles the slots once they are half full, and makes sure a new number
  // is left.
  void MakeRoomForOneMore();
  // Places every taken slot among `slot_count` empty ones by its hash.
  void Rehash(std::size_t slot_count);
  // Hashes every text anew with the key: for texts chosen to collide.
  template <typename TextOf>
  void GoOverToTheKeyedHash(const TextOf& text_of);

  std::vector<std::uint64_t> slots_;
  std::uint32_t count_ = 0;
  std::size_t longest_probe_ = 0;
  bool keyed_ = false;
};

template <typename TextOf>
std::pair<std::uint32_t, bool> InternTable::Intern(std::string_view text,
                                                   Hashed hashed,
                                                   const TextOf& text_of) {
  MakeRoomForOneMore();
  if (hashed.keyed != keyed_) hashed = Hash(text);
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hashed.hash & mask;
  std::size_t probes = 0;
  for (; slots_[slot] != kEmptySlot; slot = (slot + 1) & mask, ++probes) {
    const std::uint64_t taken = slots_[slot];
    if (HashIn(taken) == hashed.hash && text_of(NumberIn(taken)) == text) {
      return {NumberIn(taken), false};
    }
    if (probes == kLongestProbe && !keyed_) {
      GoOverToTheKeyedHash(text_of);
      return Intern(text, text_of);
    }
  }
  const std::uint32_t number = count_++;
  slots_[slot] = std::uint64_t{hashed.hash} << 32 | number;
  longest_probe_ = std::max(longest_probe_, probes);
  return {number, true};
}

template <typename TextOf>
void InternTable::GoOverToTheKeyedHash(const TextOf& text_of) {
  keyed_ = true;
  for (std::uint64_t& slot : slots_) {
    if (slot != kEmptySlot) {
      const std::uint32_t number = NumberIn(slot);
      slot = std::uint64_t{HashOf(text_of(number))} << 32 | number;
    }
  }
  Rehash(slots_.size());
}

}  // namespace kavrel
