// Writing addresses in dotted-decimal form into a caller's buffer, for
// writers of millions of them: no allocation and no bounds checks, only a
// table lookup for each number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kavrel {

namespace address_text_internal {

// The decimal text of a byte value, in the first `length` of `digits`.
struct ByteText {
  char digits[3];
  std::uint8_t length;
};

inline constexpr std::array<ByteText, 256> kByteTexts = [] {
  std::array<ByteText, 256> texts{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    ByteText& text = texts[byte];
    if (byte >= 100) {
      text.digits[text.length++] = static_cast<char>('0' + byte / 100);
    }
    if (byte >= 10) {
      text.digits[text.length++] = static_cast<char>('0' + byte / 10 % 10);
    }
    text.digits[text.length++] = static_cast<char>('0' + byte % 10);
  }
  return texts;
}();

}  // namespace address_text_internal

// Writes `byte` in decimal, without leading zeros, at `out`, which has room
// for 3 characters (it may write all 3), and returns the end of the text.
inline char* WriteByte(char* out, std::uint8_t byte) {
  const address_text_internal::ByteText& text =
      address_text_internal::kByteTexts[byte];
  std::memcpy(out, text.digits, 3);
  return out + text.length;
}

// The room that WriteAddress needs: the longest address, "255.255.255.255",
// and one character more that it may overwrite.
inline constexpr std::size_t kWriteAddressRoom = 16;

// Writes `address` as "a.b.c.d" at `out`, which has room for
// kWriteAddressRoom characters, and returns the end of the text.
inline char* WriteAddress(char* out, std::uint32_t address) {
  for (int shift = 24; shift > 0; shift -= 8) {
    out = WriteByte(out, static_cast<std::uint8_t>(address >> shift));
    *out++ = '.';
  }
  return WriteByte(out, static_cast<std::uint8_t>(address));
}

}  // namespace kavrel
