#include "range_index/addresses/ip_address.h"

#include "range_index/addresses/address_range.h"
#include "range_index/addresses/address_scan.h"

namespace kavrel {

IpAddress IpAddress::Ipv6(Ipv6Address address) {
  if (address.high == 0 && address.low >> 32 == 0xFFFF) {
    return Ipv4(static_cast<std::uint32_t>(address.low));
  }
  return {true, 0, address};
}

std::optional<IpAddress> ParseIpAddress(std::string_view text) {
  if (const std::optional<std::uint32_t> ipv4 = ParseIpv4Address(text)) {
    return IpAddress::Ipv4(*ipv4);
  }
  if (const std::optional<Ipv6Address> ipv6 = ParseIpv6Address(text)) {
    return IpAddress::Ipv6(*ipv6);
  }
  return std::nullopt;
}

std::string FormatIpAddress(const IpAddress& address) {
  return address.is_ipv6 ? FormatIpv6Address(address.ipv6)
                         : FormatAddress(address.ipv4);
}

bool IsPrivateAddress(const IpAddress& address) {
  if (!address.is_ipv6) return IsPrivateIpv4Address(address.ipv4);
  const Ipv6Address& ipv6 = address.ipv6;
  const bool loopback_or_none = ipv6.high == 0 && ipv6.low <= 1;
  // The top 10 bits decide, so both sides drop the bits below them: fe80:: up to febf:: pass,
  // fec0:: does not.
  const bool link_local = ipv6.high >> 54 == 0xFE80 >> 6;
  const bool unique_local = ipv6.high >> 57 == 0xFC00 >> 9;
  return loopback_or_none || link_local || unique_local;
}

}  // namespace kavrel
