#include "range_index/address_totals.h"

#include <array>
#include <string>

#include "range_index/packed_range.h"

namespace kavrel {
namespace {

constexpr std::uint64_t kLargestInteger = 2147483647;
constexpr std::uint64_t kLargestByte = 255;
// A text quoted in a message shows at most this many characters: a range of
// millions of characters would make the message unreadable, and slow to
// show.
constexpr std::size_t kMaxQuotedCharacters = 100;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// `text`, in `code_page`, quoted for a message in UTF-8: cut to its first
// kMaxQuotedCharacters characters followed by "…" when it is longer.
std::string Quoted(std::string_view text, CodePage code_page) {
  std::size_t cut = text.size();
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A UTF-8 character starts at any byte but a continuation byte.
    const bool starts = code_page == CodePage::kWindows1251 ||
                        (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (!starts) continue;
    if (characters == kMaxQuotedCharacters) {
      cut = i;
      break;
    }
    ++characters;
  }
  std::string quoted = "'" + DecodeToUtf8(text.substr(0, cut), code_page);
  if (cut < text.size()) quoted += "\u2026";
  return quoted + "'";
}

// Reads `range` into `addresses`, or returns the message of why it cannot be.
std::optional<std::string> ReadRange(std::string_view range, CodePage code_page,
                                     std::uint64_t& addresses) {
  std::array<std::string_view, 8> texts;
  std::string_view rest = range;
  for (size_t i = 0; i < texts.size(); ++i) {
    size_t digits = 0;
    while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
    texts[i] = rest.substr(0, digits);
    rest.remove_prefix(digits);
    if (i + 1 < texts.size() && !rest.empty()) rest.remove_prefix(1);
  }
  std::array<std::uint64_t, 8> numbers;
  for (size_t i = 0; i < texts.size(); ++i) {
    std::uint64_t value = 0;
    for (char digit : texts[i]) {
      value = value * 10 + static_cast<std::uint64_t>(digit - '0');
      if (value > kLargestInteger) break;
    }
    if (texts[i].empty() || value > kLargestInteger) {
      return Quoted(texts[i], code_page) + " is not a valid integer value";
    }
    numbers[i] = value;
  }
  bool bytes = true;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  for (size_t i = 0; i < 4; ++i) {
    bytes =
        bytes && numbers[i] <= kLargestByte && numbers[i + 4] <= kLargestByte;
    start = start << 8 | numbers[i];
    end = end << 8 | numbers[i + 4];
  }
  if (!bytes || end < start) {
    return Quoted(range, code_page) + " is not a valid address range";
  }
  addresses = end - start + 1;
  return std::nullopt;
}

// The addresses of a packed range that is well formed: eight numbers of 0 to
// 255, each of the first seven followed by one separator, the end not
// before the start. False for any other, which ReadRange then reports.
bool CountWellFormed(const PackedRange& packed, std::uint64_t& addresses) {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::size_t index = 0;
  for (int number = 0; number < 8; ++number) {
    std::uint32_t value = 0;
    const std::size_t first = index;
    unsigned code;
    while (index < 32 && (code = CodeAt(packed, index)) >= kFirstDigitCode) {
      value = value * 10 + (code - kFirstDigitCode);
      if (value > kLargestByte) return false;
      ++index;
    }
    if (index == first) return false;
    ++index;  // the separator, or past the end after the eighth number
    (number < 4 ? start : end) = (number < 4 ? start : end) << 8 | value;
  }
  if (end < start) return false;
  addresses = end - start + 1;
  return true;
}

}  // namespace

AddressTotals CountAddresses(const RangeList& ranges) {
  AddressTotals totals;
  totals.range_count = ranges.size();
  RangeBuffer buffer;
  ranges.ForEachPosition([&](std::uint32_t position) {
    if (totals.error) return;
    std::uint64_t addresses = 0;
    const PackedRange* packed = ranges.PackedRangeOf(position);
    if (packed == nullptr || !CountWellFormed(*packed, addresses)) {
      if (auto message = ReadRange(ranges.RangeOf(position, buffer),
                                   ranges.code_page(), addresses)) {
        totals.error.emplace(*message);
        return;
      }
    }
    totals.address_count += addresses;
  });
  return totals;
}

std::uint64_t CountRangeAddresses(std::string_view range, CodePage code_page) {
  std::uint64_t addresses = 0;
  if (auto message = ReadRange(range, code_page, addresses)) {
    RaiseError(*message);
  }
  return addresses;
}

}  // namespace kavrel
