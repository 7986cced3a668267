/*
 * Adds up the sizes of ranges in 64 bits, since a single range can hold 4294967296 addresses.
 * CountAddresses returns the first failure within its result, beside the sum so far.
 * CountRangeAddresses throws it instead.
 */
#include "range_index/coverage/address_totals.h"

#include <string>

#include "range_index/addresses/address_range.h"
#include "range_index/base/vector_state.h"

namespace kavrel {

AddressTotals CountAddresses(const RangeList& ranges) {
  ClearUpperVectorState();
  AddressTotals totals;
  totals.range_count = ranges.size();
  RangeBuffer buffer;
  ranges.ForEachPosition([&](std::uint32_t position) {
    // Returning does not end the walk over the positions, so those after a failure are passed over
    // here and the sum stays as it was.
    if (totals.error) return;
    std::string why;
    const std::optional<AddressRange> range =
        ranges.AddressRangeOf(position, buffer, &why);
    if (!range) {
      totals.error.emplace(why);
      return;
    }
    totals.address_count += range->size();
  });
  return totals;
}

std::uint64_t CountRangeAddresses(std::string_view range, CodePage code_page) {
  std::string why;
  const std::optional<AddressRange> read =
      ReadAddressRange(range, code_page, &why);
  if (!read) RaiseError(why);
  return read->size();
}

}  // namespace kavrel
