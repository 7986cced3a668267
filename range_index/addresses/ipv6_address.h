// IPv6 addresses and ranges: a 128-bit address held as two 64-bit halves,
// read as RFC 4291 writes it and written as RFC 5952 asks.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavrel {

// A 128-bit unsigned number, for the arithmetic of addresses and counts.
__extension__ using Uint128 = unsigned __int128;

inline constexpr Uint128 kMaxUint128 = ~Uint128{0};

struct Ipv6Address {
  std::uint64_t high = 0;  // the first four groups
  std::uint64_t low = 0;   // the last four groups

  static constexpr Ipv6Address FromNumber(Uint128 number) {
    return {static_cast<std::uint64_t>(number >> 64),
            static_cast<std::uint64_t>(number)};
  }
  constexpr Uint128 number() const { return Uint128{high} << 64 | low; }

  friend constexpr auto operator<=>(const Ipv6Address&,
                                    const Ipv6Address&) = default;
};

// The addresses from `first` to `last`, both included; first <= last.
struct Ipv6Range {
  Ipv6Address first;
  Ipv6Address last;

  friend constexpr bool operator==(const Ipv6Range&,
                                   const Ipv6Range&) = default;
};

// Reads an address in the text form of RFC 4291, as a whole text: eight
// groups of one to four hexadecimal digits (either case) joined by colons;
// one "::" in place of one or more groups of zeros; the last 32 bits may be
// a dotted quad of four decimal numbers of 0 to 255 without leading zeros
// ("::ffff:10.0.0.1"). Nullopt for anything else: blanks, a zone ("%eth0"),
// a prefix length ("/64"), brackets.
std::optional<Ipv6Address> ParseIpv6Address(std::string_view text);

// The room that WriteIpv6Address needs: the longest text it writes,
// "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", and one byte more.
inline constexpr std::size_t kWriteIpv6AddressRoom = 40;

// Writes `address` in the form of RFC 5952 at `out`, which has room for
// kWriteIpv6AddressRoom characters, and returns the end of the text: groups
// in lower case without leading zeros, the longest run of two or more zero
// groups (the first of equally long ones) as "::". Every group is written
// in hexadecimal, IPv4-mapped ones too ("::ffff:a00:1").
char* WriteIpv6Address(char* out, Ipv6Address address);

// WriteIpv6Address's text in a string.
std::string FormatIpv6Address(Ipv6Address address);

// Reads a range text "first-last" of two IPv6 addresses, blanks (spaces)
// anywhere ignored, as the database keeps a range without them. Nullopt
// where it is no such range, or where its last address is before its first.
std::optional<Ipv6Range> ReadIpv6Range(std::string_view text);

}  // namespace kavrel
