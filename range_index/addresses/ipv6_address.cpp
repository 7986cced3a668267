#include "range_index/addresses/ipv6_address.h"

#include <algorithm>
#include <array>

namespace kavrel {
namespace {

// The value of each byte as a hexadecimal digit, -1 for none: millions of
// addresses are read with a load each.
constexpr std::array<std::int8_t, 256> kHexValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int c = '0'; c <= '9'; ++c)
    values[c] = static_cast<std::int8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) {
    values[c] = static_cast<std::int8_t>(c - 'a' + 10);
    values[c - 'a' + 'A'] = static_cast<std::int8_t>(c - 'a' + 10);
  }
  return values;
}();

int HexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

// Reads a dotted quad that is the whole of `text`: four decimal numbers of
// 0 to 255, each "0" or without a leading zero.
std::optional<std::uint32_t> ParseDottedQuad(std::string_view text) {
  std::uint32_t address = 0;
  std::size_t at = 0;
  for (int number = 0; number < 4; ++number) {
    if (number > 0) {
      if (at == text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    const std::size_t first = at;
    unsigned value = 0;
    while (at < text.size() && at - first < 4 && text[at] >= '0' &&
           text[at] <= '9') {
      value = value * 10 + static_cast<unsigned>(text[at] - '0');
      ++at;
    }
    const std::size_t digits = at - first;
    if (digits == 0 || digits > 3 || value > 255 ||
        (digits > 1 && text[first] == '0')) {
      return std::nullopt;
    }
    address = address << 8 | value;
  }
  if (at != text.size()) return std::nullopt;
  return address;
}

constexpr char kHexDigits[] = "0123456789abcdef";

char* WriteGroup(char* out, unsigned group) {
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const unsigned digit = group >> shift & 15u;
    if (digit != 0 || started || shift == 0) {
      *out++ = kHexDigits[digit];
      started = true;
    }
  }
  return out;
}

// ReadIpv6Range of `text` with every blank taken out first.
std::optional<Ipv6Range> ReadIpv6RangeWithoutBlanks(std::string_view text) {
  // The longest text of a range is two of 45 characters and a hyphen.
  char kept[2 * 45 + 1];
  std::size_t length = 0;
  std::size_t hyphen = 0;
  int hyphens = 0;
  for (const char c : text) {
    if (c == ' ') continue;
    if (length == sizeof kept) return std::nullopt;
    if (c == '-') {
      hyphen = length;
      ++hyphens;
    }
    kept[length++] = c;
  }
  if (hyphens != 1) return std::nullopt;
  const std::string_view whole(kept, length);
  const std::optional<Ipv6Address> first =
      ParseIpv6Address(whole.substr(0, hyphen));
  if (!first) return std::nullopt;
  const std::optional<Ipv6Address> last =
      ParseIpv6Address(whole.substr(hyphen + 1));
  if (!last || *last < *first) return std::nullopt;
  return Ipv6Range{*first, *last};
}

}  // namespace

std::optional<Ipv6Address> ParseIpv6Address(std::string_view text) {
  std::array<std::uint16_t, 8> groups{};
  int count = 0;
  int gap_at = -1;  // the number of groups before "::", if there is one
  std::size_t at = 0;
  const std::size_t size = text.size();
  if (size >= 2 && text[0] == ':' && text[1] == ':') {
    gap_at = 0;
    at = 2;
  }
  while (at < size) {
    std::size_t end = at;
    unsigned value = 0;
    while (end < size && end - at < 5 && HexValue(text[end]) >= 0) {
      value = value << 4 | static_cast<unsigned>(HexValue(text[end]));
      ++end;
    }
    if (end < size && text[end] == '.') {
      // The last 32 bits as a dotted quad.
      const std::optional<std::uint32_t> quad =
          ParseDottedQuad(text.substr(at));
      if (!quad || count > 6) return std::nullopt;
      groups[count++] = static_cast<std::uint16_t>(*quad >> 16);
      groups[count++] = static_cast<std::uint16_t>(*quad);
      at = size;
      break;
    }
    if (end == at || end - at > 4 || count == 8) return std::nullopt;
    groups[count++] = static_cast<std::uint16_t>(value);
    if (end == size) {
      at = size;
      break;
    }
    if (text[end] != ':') return std::nullopt;
    at = end + 1;
    if (at < size && text[at] == ':') {
      if (gap_at >= 0) return std::nullopt;
      gap_at = count;
      ++at;
    } else if (at == size) {
      return std::nullopt;  // a single colon at the end
    }
  }
  if (gap_at < 0 ? count != 8 : count > 7) return std::nullopt;
  Ipv6Address address;
  const int gap = 8 - count;
  for (int i = 0, group = 0; i < 8; ++i) {
    std::uint64_t value = 0;
    if (gap_at < 0 || i < gap_at || i >= gap_at + gap) {
      value = groups[group++];
    }
    std::uint64_t& half = i < 4 ? address.high : address.low;
    half |= value << (16 * (3 - i % 4));
  }
  return address;
}

char* WriteIpv6Address(char* out, Ipv6Address address) {
  std::array<unsigned, 8> groups{};
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t half = i < 4 ? address.high : address.low;
    groups[i] = static_cast<unsigned>(half >> (16 * (3 - i % 4)) & 0xFFFF);
  }
  // The longest run of two or more zero groups, the first of equal ones.
  int best_first = -1;
  int best_length = 1;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int end = i;
    while (end < 8 && groups[end] == 0) ++end;
    if (end - i > best_length) {
      best_first = i;
      best_length = end - i;
    }
    i = end;
  }
  for (int i = 0; i < 8; ++i) {
    if (i == best_first) {
      *out++ = ':';
      *out++ = ':';
      i += best_length - 1;
      continue;
    }
    if (i > 0 && i != best_first + best_length) *out++ = ':';
    out = WriteGroup(out, groups[i]);
  }
  return out;
}

std::string FormatIpv6Address(Ipv6Address address) {
  char text[kWriteIpv6AddressRoom];
  return std::string(text, WriteIpv6Address(text, address));
}

std::optional<Ipv6Range> ReadIpv6Range(std::string_view text) {
  const std::size_t hyphen = text.find('-');
  if (hyphen == text.npos) return std::nullopt;
  // Each address with the blanks around it left out; one with blanks
  // within, or a second hyphen, is read again with every blank removed.
  const auto trimmed = [](std::string_view part) {
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    return part;
  };
  const std::string_view first_text = trimmed(text.substr(0, hyphen));
  const std::string_view last_text = trimmed(text.substr(hyphen + 1));
  // A loop, where find_first_of calls memchr for every byte.
  const bool blank_or_hyphen_after =
      std::any_of(last_text.begin(), last_text.end(),
                  [](char c) { return c == ' ' || c == '-'; });
  if (first_text.find(' ') != first_text.npos || blank_or_hyphen_after) {
    return ReadIpv6RangeWithoutBlanks(text);
  }
  const std::optional<Ipv6Address> first = ParseIpv6Address(first_text);
  if (!first) return std::nullopt;
  const std::optional<Ipv6Address> last = ParseIpv6Address(last_text);
  if (!last || *last < *first) return std::nullopt;
  return Ipv6Range{*first, *last};
}

}  // namespace kavrel
