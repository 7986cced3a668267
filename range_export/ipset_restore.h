// The input of `ipset restore` for a hash:net set of a union's CIDR blocks.
//
// A set is never refilled in place: the blocks go into a temporary set of
// its own, which is then swapped with the live one and destroyed, so that a
// reload leaves the live set whole in the old state or whole in the new one,
// and never depends on how much room the old set was made with. Each set is
// made with room to grow (see IpsetMaxElements), so that the delta of a
// later version fits the live set as it is.
//
// ipset compares every parameter when `create -exist` meets a set of the
// same name: a set of another maxelem makes the restore fail at that line.
// The live set's line therefore comes first, so that such a failure changes
// nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "range_export/line_output.h"
#include "range_index/addresses/address_range.h"

namespace kavrel {

// The maxelem of a set of `blocks` blocks: at least twice the blocks and
// never below ipset's default 65,536, rounded up to a power of two (at most
// 2^32 - 1), so that a set that grows or shrinks a little keeps its maxelem
// and its `create` line.
std::uint32_t IpsetMaxElements(std::uint64_t blocks);

// The number of entries of the hash:net set of `merged` (a union as
// MergeRanges makes it): its CIDR blocks, the whole space being its two
// halves, as hash:net stores no /0.
std::uint64_t IpsetEntryCount(std::span<const AddressRange> merged);

// The name of the set that a replacement of `name` fills before swapping
// it in: `name` with "-new" after it, cut to ipset's 31 characters.
std::string IpsetTemporaryName(std::string_view name);

// Writes the lines that replace the live set `name` with the blocks of
// `merged`: the live set created unless it exists, with
// `live_max_elements`; the temporary set created unless it exists and
// emptied, with IpsetMaxElements of the blocks; the blocks added to it; the
// two sets swapped; the temporary set destroyed. `name` must be one that
// CheckSetName takes.
void WriteIpsetReplacement(std::span<const AddressRange> merged,
                           std::string_view name,
                           std::uint32_t live_max_elements, Output& output);

}  // namespace kavrel
