// Sets of IPv6 addresses as ascending intervals: their union, their
// difference, the fewest CIDR blocks that cover them and how much of the
// space they cover (the algorithms of interval_algorithms.h, for Ipv6Range).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "range_index/addresses/address_count.h"
#include "range_index/addresses/interval_algorithms.h"
#include "range_index/addresses/ipv6_address.h"

namespace kavrel {

// The union of `ranges`, in any order, ascending, none overlapping or
// touching.
std::vector<Ipv6Range> MergeIpv6Ranges(std::vector<Ipv6Range> ranges);

// The addresses of `from` that are not in `out`, both ascending, none
// overlapping or touching, in the same form.
std::vector<Ipv6Range> SubtractIpv6Ranges(std::span<const Ipv6Range> from,
                                          std::span<const Ipv6Range> out);

// An address block addr/n: the 2^(128-n) addresses from `address` on,
// whose low 128-n bits are zero.
struct Ipv6CidrBlock {
  Ipv6Address address;
  std::uint8_t prefix_length;  // 0 to 128

  friend bool operator==(const Ipv6CidrBlock&, const Ipv6CidrBlock&) = default;
};

// Calls visit(block) with each of the fewest CIDR blocks that cover exactly
// the addresses of `merged` (ascending, none overlapping or touching),
// ascending.
template <typename Visit>
void ForEachIpv6CidrBlock(std::span<const Ipv6Range> merged, Visit visit) {
  ForEachCidrOf(merged, [&visit](Uint128 address, int prefix_length) {
    visit(Ipv6CidrBlock{Ipv6Address::FromNumber(address),
                        static_cast<std::uint8_t>(prefix_length)});
  });
}

// The blocks of ForEachIpv6CidrBlock, in a vector.
std::vector<Ipv6CidrBlock> Ipv6CidrBlocks(std::span<const Ipv6Range> merged);

// The number of blocks of ForEachIpv6CidrBlock.
std::uint64_t CountIpv6CidrBlocks(std::span<const Ipv6Range> merged);

// How much of the space a union of IPv6 ranges covers, in the units its
// users think in: the /64 networks (a site's subnet) and /48 ones (a
// site) that it touches, and its exact number of addresses.
struct Ipv6Coverage {
  AddressCount addresses;
  Uint128 networks_64 = 0;  // the /64s that hold an address of the union
  bool partial_64 = false;  // whether one of them is covered only in part
  Uint128 networks_48 = 0;  // the /48s that hold an address of the union

  friend bool operator==(const Ipv6Coverage&, const Ipv6Coverage&) = default;
};

// The coverage of `merged` (ascending, none overlapping or touching).
Ipv6Coverage CoverageOfIpv6(std::span<const Ipv6Range> merged);

}  // namespace kavrel
