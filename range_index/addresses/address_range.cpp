/*
 * Reads range texts into pairs of 32-bit addresses, and turns single addresses into dotted text
 * and back. ReadAddressRange works in three passes: it cuts the text into eight digit runs,
 * converts them, then packs them into two addresses, and it can tell why a text fails.
 * ParseAddress is stricter, taking only dots between numbers and nothing after the fourth, and
 * gives no reason.
 */
#include "range_index/addresses/address_range.h"

#include <array>
#include <cstring>

#include "range_index/addresses/address_text.h"
#include "range_index/text/message_text.h"

namespace kavrel {
namespace {

constexpr std::uint64_t kLargestInteger = 2147483647;
constexpr std::uint64_t kLargestByte = 255;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<AddressRange> ReadAddressRange(std::string_view text,
                                             CodePage code_page,
                                             std::string* why) {
  std::array<std::string_view, 8> texts;
  std::string_view rest = text;
  for (size_t i = 0; i < texts.size(); ++i) {
    size_t digits = 0;
    while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
    texts[i] = rest.substr(0, digits);
    rest.remove_prefix(digits);
    // The skipped character is not looked at. Two separators in a row, or a text that ends early,
    // leave an empty run, which the next loop rejects.
    if (i + 1 < texts.size() && !rest.empty()) rest.remove_prefix(1);
  }
  std::array<std::uint64_t, 8> numbers;
  for (size_t i = 0; i < texts.size(); ++i) {
    std::uint64_t value = 0;
    for (char digit : texts[i]) {
      value = value * 10 + static_cast<std::uint64_t>(digit - '0');
      // Stopping here keeps a digit run of any length from overflowing 64 bits, while leading
      // zeros still pass.
      if (value > kLargestInteger) break;
    }
    if (texts[i].empty() || value > kLargestInteger) {
      if (why != nullptr) {
        *why = QuoteForMessage(texts[i], code_page) +
               " is not a valid integer value";
      }
      return std::nullopt;
    }
    numbers[i] = value;
  }
  bool bytes = true;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  for (size_t i = 0; i < 4; ++i) {
    // A number above 255 spills into its neighbours' bits below, but `bytes` is then false and the
    // result is dropped. Even 2147483647 shifted by 24 bits fits in 64.
    bytes =
        bytes && numbers[i] <= kLargestByte && numbers[i + 4] <= kLargestByte;
    first = first << 8 | numbers[i];
    last = last << 8 | numbers[i + 4];
  }
  if (!bytes || last < first) {
    if (why != nullptr) {
      *why = QuoteForMessage(text, code_page) + " is not a valid address range";
    }
    return std::nullopt;
  }
  return AddressRange{static_cast<std::uint32_t>(first),
                      static_cast<std::uint32_t>(last)};
}

std::string FormatAddress(std::uint32_t address) {
  char text[kWriteAddressRoom];
  return std::string(text, WriteAddress(text, address));
}

std::optional<std::uint32_t> ParseAddress(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' ||
                           text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  std::uint32_t address = 0;
  for (int number = 0; number < 4; ++number) {
    if (number > 0) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    std::size_t digits = 0;
    std::uint32_t value = 0;
    // Takes a fourth digit only to refuse it: "0004" stops with `digits` at 4, and `value` cannot
    // overflow.
    while (digits < text.size() && digits < 4 && IsDigit(text[digits])) {
      value = value * 10 + static_cast<std::uint32_t>(text[digits] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > kLargestByte) return std::nullopt;
    text.remove_prefix(digits);
    address = address << 8 | value;
  }
  // "1.2.3.4.5" still has ".5" left here.
  if (!text.empty()) return std::nullopt;
  return address;
}

}  // namespace kavrel
