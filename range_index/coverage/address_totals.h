// Counting the addresses of a selection.
//
// A range text is read as eight decimal numbers: a run of digits each, with
// exactly one character of any kind skipped after each of the first seven,
// and anything after the eighth ignored. Numbers 1 to 4 are the start
// address, 5 to 8 the end address, the first number of each the most
// significant byte. A range adds end - start + 1 addresses, worked out at
// once rather than address by address.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "range_index/base/error.h"
#include "range_index/records/range_selection.h"
#include "range_index/text/code_page.h"

namespace kavrel {

struct AddressTotals {
  std::uint64_t range_count = 0;
  // The addresses of all ranges or, when the count stopped, of the ranges
  // before the one that stopped it.
  std::uint64_t address_count = 0;
  // Why the count stopped, when it did.
  std::optional<Error> error;
};

// Counts the ranges and their addresses, in order, stopping at the first range
// that cannot be read. An empty list counts 0 and 0.
AddressTotals CountAddresses(const RangeList& ranges);

// The number of addresses of one range text (from 1 to 4294967296), given in
// `code_page`. Throws Error "'<number>' is not a valid integer value" for a
// number that is empty or above 2147483647, and "'<range>' is not a valid
// address range" for a number above 255 or an end before the start. A quoted
// text of more than 100 characters shows its first 100 followed by "…".
std::uint64_t CountRangeAddresses(std::string_view range, CodePage code_page);

}  // namespace kavrel
