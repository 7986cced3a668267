#include "range_index/addresses/address_scan.h"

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

}  // namespace

std::optional<FoundAddress> FindIpv4Address(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!IsDigit(text[at])) continue;
    // Only the start of a run of digits and dots can start an address.
    if (at > 0 && (IsDigit(text[at - 1]) || text[at - 1] == '.')) continue;
    std::uint32_t address;
    if (const std::size_t length = ReadAddressAt(text, at, address);
        length > 0 && !EndsAnIpv6Address(text, at)) {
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

}  // namespace kavrel
