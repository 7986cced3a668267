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

// Four-byte aligned, so that a record of a range and its place takes 20
// bytes, not 24: the load of a large database writes every record twice,
// into memory that is fresh each time.
struct [[gnu::packed, gnu::aligned(4)]] PackedRange {
  std::uint64_t high = 0;
  std::uint64_t low = 0;

  friend bool operator==(const PackedRange&, const PackedRange&) = default;
  friend bool operator<(const PackedRange& a, const PackedRange& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
  }
};

// The code of character `index` (below 32) of a packed text: 0 past its
// end, else 1 plus the character's place in kPackableCharacters.
inline unsigned CodeAt(const PackedRange& packed, std::size_t index) {
  const std::uint64_t word = index < 16 ? packed.high : packed.low;
  return static_cast<unsigned>(word >> (60 - 4 * (index % 16))) & 15u;
}
inline constexpr unsigned kFirstDigitCode = 3;  // the code of '0'
static_assert(sizeof(PackedRange) == 16 && alignof(PackedRange) == 4);

// Packs `text`; false when it is longer than kMaxPackedLength or holds a
// character outside kPackableCharacters.
bool PackRange(std::string_view text, PackedRange& packed);

// Packs `text` with its blanks (spaces) left out, as a range is kept: the
// same as PackRange of the text without them.
bool PackRangeWithoutBlanks(std::string_view text, PackedRange& packed);

// The number of characters of a packed text.
std::size_t PackedLength(const PackedRange& packed);

// Writes the PackedLength(packed) characters of a packed text to `out`.
void UnpackRange(const PackedRange& packed, char* out);

}  // namespace kavrel
