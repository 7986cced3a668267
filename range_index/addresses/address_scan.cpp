#include "range_index/addresses/address_scan.h"

#include <algorithm>

namespace kavrel {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the address that starts at `text[at]`, which is a digit not
// preceded by a digit or a dot; its length, or 0 when none starts there.
std::size_t ReadAddressAt(std::string_view text, std::size_t at,
                          std::uint32_t& address) {
  std::size_t pos = at;
  address = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return 0;
      ++pos;
    }
    unsigned value = 0;
    std::size_t digits = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
      if (++digits > 3) return 0;
      value = value * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
    }
    if (digits == 0 || value > 255) return 0;
    address = address << 8 | value;
  }
  // A further digit, or a dot and a digit, makes it something longer.
  if (pos < text.size() && IsDigit(text[pos])) return 0;
  if (pos + 1 < text.size() && text[pos] == '.' && IsDigit(text[pos + 1])) {
    return 0;
  }
  return pos - at;
}

bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether the address at `text[at]` ends an IPv6 address written with its
// last 32 bits in IPv4 form ("2001:db8::1.2.3.4", "::ffff:1.2.3.4"): a
// colon just before it, in a run of hex digits and colons with two colons
// at least. ("host:1.2.3.4" has one.)
bool EndsAnIpv6Address(std::string_view text, std::size_t at) {
  if (at == 0 || text[at - 1] != ':') return false;
  int colons = 0;
  for (std::size_t i = at;
       i > 0 && (IsHexDigit(text[i - 1]) || text[i - 1] == ':'); --i) {
    if (text[i - 1] == ':' && ++colons == 2) return true;
  }
  return false;
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether the address of `length` at `text[at]` stands alone, as
// AddressBounds::kStandalone says. (A digit or "." before it, or a digit
// after it, never gets this far.)
bool StandsAlone(std::string_view text, std::size_t at, std::size_t length) {
  if (at > 0) {
    const char before = text[at - 1];
    if (IsAsciiLetter(before) || before == '/' || before == ':' ||
        before == '=') {
      return false;
    }
  }
  return at + length == text.size() || text[at + length] != '.';
}

}  // namespace

std::optional<FoundAddress> FindIpv4Address(std::string_view text,
                                            AddressBounds bounds) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!IsDigit(text[at])) continue;
    // Only the start of a run of digits and dots can start an address.
    if (at > 0 && (IsDigit(text[at - 1]) || text[at - 1] == '.')) continue;
    std::uint32_t address;
    if (const std::size_t length = ReadAddressAt(text, at, address);
        length > 0 && !EndsAnIpv6Address(text, at) &&
        (bounds == AddressBounds::kAny || StandsAlone(text, at, length))) {
      return FoundAddress{address, at, length};
    }
    // Past this run: nothing in it starts an address.
    while (at + 1 < text.size() &&
           (IsDigit(text[at + 1]) || text[at + 1] == '.')) {
      ++at;
    }
  }
  return std::nullopt;
}

std::optional<FoundIpv6Address> FindIpv6Address(std::string_view text) {
  const auto in_run = [](char c) {
    return IsHexDigit(c) || c == ':' || c == '.';
  };
  for (std::size_t at = 0; at < text.size();) {
    if (!in_run(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && in_run(text[end])) ++end;
    const bool alone_before =
        at == 0 || !(IsAsciiLetter(text[at - 1]) || text[at - 1] == '/' ||
                     text[at - 1] == '=');
    // A zone ("%eth0") makes it a scoped address, which names no network.
    const bool alone_after =
        end == text.size() || !(IsAsciiLetter(text[end]) || text[end] == '%');
    std::size_t last = end;
    while (
        last > at && (text[last - 1] == ':' || text[last - 1] == '.') &&
        !(last - at >= 2 && text[last - 1] == ':' && text[last - 2] == ':')) {
      --last;
    }
    const std::string_view run = text.substr(at, last - at);
    if (alone_before && alone_after && run.find(':') != run.npos) {
      const bool unambiguous = run.find("::") != run.npos ||
                               std::count(run.begin(), run.end(), ':') == 7 ||
                               (std::count(run.begin(), run.end(), ':') == 6 &&
                                run.find('.') != run.npos);
      const bool has_digit = std::any_of(run.begin(), run.end(), IsHexDigit);
      if (unambiguous && has_digit) {
        if (const std::optional<Ipv6Address> address = ParseIpv6Address(run)) {
          return FoundIpv6Address{*address, at, run.size()};
        }
      }
    }
    at = end;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> ParseIpv4Address(std::string_view text) {
  std::uint32_t address;
  if (text.empty() || !IsDigit(text[0]) ||
      ReadAddressAt(text, 0, address) != text.size()) {
    return std::nullopt;
  }
  return address;
}

bool IsPrivateIpv4Address(std::uint32_t address) {
  struct Block {
    std::uint32_t first;
    int prefix_length;
  };
  static constexpr Block kBlocks[] = {
      {0x0A000000, 8}, {0xAC100000, 12}, {0xC0A80000, 16},
      {0x7F000000, 8}, {0xA9FE0000, 16}, {0x64400000, 10},
  };
  for (const Block& block : kBlocks) {
    if ((address ^ block.first) >> (32 - block.prefix_length) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace kavrel
