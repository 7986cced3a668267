// The input of `ipset restore` for a hash:net set of a union's CIDR blocks.
//
// A set is never refilled in place: the blocks go into a temporary set of
// its own, which is then swapped with the live one and destroyed, so that a
// reload leaves the live set whole in the old state or whole in the new one.
//
// ipset compares every parameter when `create -exist` meets a set of the
// same name: a set of another maxelem makes the restore fail at that line,
// and would go on failing for every later file until the set is destroyed
// by hand. Every set is therefore made with one maxelem, ipset's largest
// (kIpsetMaxElements), whatever its size: any file restores over any
// earlier one of the same name, a delta always fits, and hash:net takes
// memory by the entries it holds, not by its maxelem.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "range_export/line_output.h"
#include "range_index/addresses/address_range.h"

namespace kavrel {

// The maxelem of every set: the largest ipset takes.
inline constexpr std::uint32_t kIpsetMaxElements = 4'294'967'295;

// The name of the set that a replacement of `name` fills before swapping
// it in: `name` with "-new" after it, cut to ipset's 31 characters.
std::string IpsetTemporaryName(std::string_view name);

// Writes the lines that replace the live set `name` with the blocks of
// `merged`: the live set created unless it exists; the temporary set
// created unless it exists, and emptied; the blocks added to it; the two
// sets swapped; the temporary set destroyed. `name` must be one that
// CheckSetName takes.
void WriteIpsetReplacement(std::span<const AddressRange> merged,
                           std::string_view name, Output& output);

// The same for the IPv6 blocks of `merged`, in a set of family inet6 named
// Ipv6SetName(name), whose temporary set ends "-new6": no name of the four
// sets of `name` is another's, however long `name` is.
void WriteIpv6IpsetReplacement(std::span<const Ipv6Range> merged,
                               std::string_view name, Output& output);

}  // namespace kavrel
