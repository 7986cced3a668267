#include "range_index/addresses/packed_range.h"

#include <algorithm>
#include <array>

namespace kavrel {
namespace {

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
  // Characters shift in from the right; the words are then aligned left.
  const auto pack = [](std::string_view part, std::uint64_t& word) {
    std::uint64_t packed_part = 0;
    unsigned valid = ~0u;
    for (char c : part) {
      const unsigned code = kCodes[static_cast<std::uint8_t>(c)];
      valid &= code + 15u;  // becomes 0 in its upper bits only for code 0
      packed_part = packed_part << 4 | code;
    }
    word = part.empty() ? 0 : packed_part << (64 - 4 * part.size());
    return part.empty() || (valid & 16u) != 0;
  };
  const size_t split = std::min<size_t>(text.size(), 16);
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  const bool high_packs = pack(text.substr(0, split), high);
  const bool low_packs = pack(text.substr(split), low);
  packed.high = high;
  packed.low = low;
  return high_packs && low_packs;
}

bool PackRangeWithoutBlanks(std::string_view text, PackedRange& packed) {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  unsigned count = 0;
  unsigned valid = ~0u;
  for (char c : text) {
    if (c == ' ') continue;
    if (count == kMaxPackedLength) return false;
    const unsigned code = kCodes[static_cast<std::uint8_t>(c)];
    valid &= code + 15u;  // becomes 0 in its upper bits only for code 0
    if (count < 16) {
      high = high << 4 | code;
    } else {
      low = low << 4 | code;
    }
    ++count;
  }
  // The words aligned left, as PackRange leaves them.
  const unsigned in_high = std::min(count, 16u);
  const unsigned in_low = count - in_high;
  packed.high = in_high == 0 ? 0 : high << (64 - 4 * in_high);
  packed.low = in_low == 0 ? 0 : low << (64 - 4 * in_low);
  return count == 0 || (valid & 16u) != 0;
}

std::size_t PackedLength(const PackedRange& packed) {
  // Codes are never zero, so the text ends at the first zero nibble.
  if (packed.low != 0) {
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
