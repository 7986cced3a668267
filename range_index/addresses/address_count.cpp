#include "range_index/addresses/address_count.h"

#include <algorithm>

namespace kavrel {

std::string AddressCount::ToDecimal() const {
  // The count as three 64-bit words, most significant first, divided by
  // 10^19 in turn: each remainder is nineteen digits of the text.
  constexpr std::uint64_t kChunk = 10'000'000'000'000'000'000u;
  std::uint64_t words[3] = {high_, static_cast<std::uint64_t>(low_ >> 64),
                            static_cast<std::uint64_t>(low_)};
  std::string text;
  while (words[0] != 0 || words[1] != 0 || words[2] != 0) {
    Uint128 remainder = 0;
    for (std::uint64_t& word : words) {
      const Uint128 value = remainder << 64 | word;
      word = static_cast<std::uint64_t>(value / kChunk);
      remainder = value % kChunk;
    }
    auto chunk = static_cast<std::uint64_t>(remainder);
    const bool last = words[0] == 0 && words[1] == 0 && words[2] == 0;
    for (int digit = 0; digit < 19 && (!last || chunk != 0); ++digit) {
      text += static_cast<char>('0' + chunk % 10);
      chunk /= 10;
    }
  }
  if (text.empty()) return "0";
  std::reverse(text.begin(), text.end());
  return text;
}

}  // namespace kavrel
