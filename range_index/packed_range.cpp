/*
 * Packs range texts into nibbles through a lookup table, finds their length from the trailing zero
 * bits, and unpacks them again.
 */
#include "range_index/packed_range.h"

#include <array>

namespace kavrel {
namespace {

// Zero marks a character that cannot be packed; '-' is 1, '0' is 3 and '9' is 12.
constexpr std::array<std::uint8_t, 256> kCodes = [] {
  std::array<std::uint8_t, 256> codes{};
  for (std::size_t i = 0; i < kPackableCharacters.size(); ++i) {
    codes[static_cast<std::uint8_t>(kPackableCharacters[i])] =
        static_cast<std::uint8_t>(i + 1);
  }
  return codes;
}();

}  // namespace

bool PackRange(std::string_view text, PackedRange& packed) {
  if (text.size() > kMaxPackedLength) return false;
  std::uint64_t words[2] = {0, 0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint64_t code = kCodes[static_cast<std::uint8_t>(text[i])];
    if (code == 0) return false;
    // Character 0 is shifted by 60, character 15 by 0, and character 17 by 56 in the second word.
    words[i / 16] |= code << (60 - 4 * (i % 16));
  }
  packed.high = words[0];
  packed.low = words[1];
  return true;
}

std::size_t PackedLength(const PackedRange& packed) {
  // Codes are never zero, so the text ends at the first zero nibble.
  if (packed.low != 0) {
    // The division drops zero bits inside the last code: "1" is code 4 in the top nibble of high,
    // 62 zero bits, so 16 - 15 = 1.
    return 32 - static_cast<std::size_t>(__builtin_ctzll(packed.low)) / 4;
  }
  if (packed.high != 0) {
    return 16 - static_cast<std::size_t>(__builtin_ctzll(packed.high)) / 4;
  }
  return 0;
}

void UnpackRange(const PackedRange& packed, char* out) {
  const std::size_t length = PackedLength(packed);
  for (std::size_t i = 0; i < length; ++i) {
    out[i] = kPackableCharacters[CodeAt(packed, i) - 1];
  }
}

}  // namespace kavrel
