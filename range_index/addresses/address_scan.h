// Finding IPv4 addresses in free text: access logs, CSV, any line a tool
// wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "range_index/addresses/ipv6_address.h"

namespace kavrel {

// An address found in a text, and where its text is.
struct FoundAddress {
  std::uint32_t address;
  std::size_t offset;
  std::size_t length;
};

// What may stand around an address that FindIpv4Address takes.
enum class AddressBounds {
  kAny,  // anything but what makes it part of something longer (below)
  // Neither a letter, a digit, ".", "/", ":" nor "=" just before it, nor a
  // digit or "." just after: "ip=1.2.3.4", "Chrome/124.0.0.0" and
  // "1.2.3.4." are none; "[1.2.3.4]", "1.2.3.4:80" and "(1.2.3.4)" are.
  kStandalone,
};

// The first IPv4 address in `text`: four decimal numbers of one to three
// digits, each at most 255, joined by dots, that are not part of a longer
// run of digits and dots (so neither "1.2.3.4.5", "11.2.3.4" within
// "311.2.3.4", nor a version "1.2.3" is one), nor the end of an IPv6
// address in IPv4 form ("2001:db8::1.2.3.4", "::ffff:1.2.3.4": a colon
// before it in a run of hex digits and colons that holds two). Anything
// else may stand around it: "[1.2.3.4]", "host=1.2.3.4:80", "/1.2.3.4/x",
// "client:1.2.3.4" (unless `bounds` is kStandalone). nullopt when there is
// none.
std::optional<FoundAddress> FindIpv4Address(
    std::string_view text, AddressBounds bounds = AddressBounds::kAny);

// An IPv6 address found in a text, and where its text is.
struct FoundIpv6Address {
  Ipv6Address address;
  std::size_t offset;
  std::size_t length;
};

// The first IPv6 address in `text` that stands alone and can be nothing
// else: a run of hex digits, colons and dots, with no letter, "/" or "="
// just before it nor a letter or a zone's "%" just after (a colon or a dot
// ending the run
// is left out of it), that ParseIpv6Address reads whole and that holds
// "::" or all eight groups, and a hex digit. So neither a time
// ("12:30:45"), a MAC address ("00:1a:2b:3c:4d:5e") nor a C++ name
// ("std::move") is one; "[2001:db8::1]:443" holds 2001:db8::1.
std::optional<FoundIpv6Address> FindIpv6Address(std::string_view text);

// The address that the whole of `text` is ("192.0.2.1"), or nullopt.
std::optional<std::uint32_t> ParseIpv4Address(std::string_view text);

// Whether `address` is in a range that no place holds on the Internet:
// private (10/8, 172.16/12, 192.168/16), loopback (127/8), link-local
// (169.254/16) or shared (100.64/10).
bool IsPrivateIpv4Address(std::uint32_t address);

}  // namespace kavrel
