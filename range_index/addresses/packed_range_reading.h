// The two ways in which ReadWellFormedPackedRange (address_range.h) reads a
// packed range: through tables of digit values on any processor, and with
// byte shuffles, which read all eight numbers side by side, where the
// processor has them (SSSE3). ReadWellFormedPackedRange takes the shuffles
// wherever it can; both are declared here so that tests compare them.
#pragma once

#include <optional>

#include "range_index/addresses/address_range.h"
#include "range_index/addresses/packed_range.h"

namespace kavrel {

// As ReadWellFormedPackedRange, through tables.
std::optional<AddressRange> ReadPackedRangeWithTables(
    const PackedRange& packed);

#if defined(__x86_64__)
// Whether this processor has the byte shuffles (SSSE3).
bool CanReadWithShuffles();

// As ReadWellFormedPackedRange, with byte shuffles; only where
// CanReadWithShuffles().
std::optional<AddressRange> ReadPackedRangeWithShuffles(
    const PackedRange& packed);
#endif

}  // namespace kavrel
