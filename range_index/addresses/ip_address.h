// IpAddress: an address of either family, as a user or a log gives it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "range_index/addresses/ipv6_address.h"

namespace kavrel {

// The address families that a tool reads or writes: the copies and saves
// of a pick, the changes compared.
enum class AddressFamilies { kBoth, kIpv4, kIpv6 };

struct IpAddress {
  bool is_ipv6 = false;
  std::uint32_t ipv4 = 0;  // when not is_ipv6
  Ipv6Address ipv6;        // when is_ipv6

  static IpAddress Ipv4(std::uint32_t address) { return {false, address, {}}; }
  // An IPv6 address; an IPv4-mapped one (::ffff:a.b.c.d) is the IPv4
  // address it maps.
  static IpAddress Ipv6(Ipv6Address address);

  friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

// Reads the address that the whole of `text` is: an IPv4 address
// (ParseIpv4Address) or an IPv6 one (ParseIpv6Address, as IpAddress::Ipv6
// takes it). Nullopt for anything else.
std::optional<IpAddress> ParseIpAddress(std::string_view text);

// "a.b.c.d", or the IPv6 address in RFC 5952's form.
std::string FormatIpAddress(const IpAddress& address);

// Whether `address` is one that no place holds on the Internet: an IPv4
// one that IsPrivateIpv4Address names, or the IPv6 loopback (::1), the
// unspecified address (::), a link-local (fe80::/10) or a unique local
// (fc00::/7) one.
bool IsPrivateAddress(const IpAddress& address);

}  // namespace kavrel
