// PackedRange: a short range text held in two words instead of bytes.
//
// Well-formed range texts use only hyphens, dots and digits. Such a text of
// up to 31 characters packs into 32 nibbles, one character each (codes 1 to
// 12 in the order of kPackableCharacters), first character in the highest
// nibble, zero nibbles after the end. Comparing packed texts as numbers
// compares them character by character, a text before any longer one it
// begins, with the characters in the order of kPackableCharacters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kavrel {

inline constexpr std::string_view kPackableCharacters = "-.0123456789";
inline constexpr std::size_t kMaxPackedLength = 31;

struct PackedRange {
  std::uint64_t high = 0;
  std::uint64_t low = 0;

  friend bool operator==(const PackedRange&, const PackedRange&) = default;
  friend bool operator<(const PackedRange& a, const PackedRange& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
  }
};

// Packs `text`; false when it is longer than kMaxPackedLength or holds a
// character outside kPackableCharacters.
bool PackRange(std::string_view text, PackedRange& packed);

// The number of characters of a packed text.
std::size_t PackedLength(const PackedRange& packed);

// Writes the PackedLength(packed) characters of a packed text to `out`.
void UnpackRange(const PackedRange& packed, char* out);

}  // namespace kavrel
