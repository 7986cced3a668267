// The table of every place of a level (totals --all, and the window's
// summary saved or copied): the place, its records, their addresses as the
// window counts them, its distinct addresses and their share of the
// database's.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

#include "range_index/coverage/place_totals.h"
#include "range_index/text/code_page.h"

namespace kavrel {

enum class TableFormat {
  kText,  // tab-separated, LF
  kCsv,   // CSV quoted as the exports quote, CRLF
};

// The share of `distinct` in `all` addresses: 0 for a database of none.
double ShareOf(std::uint64_t distinct, std::uint64_t all);

// Writes a header line, "LEVEL,records,addresses,distinct_addresses,share"
// (tabs for kText), and a line for each of `places`, in their order: the
// name decoded from `code_page` to UTF-8, the three numbers and the share of
// `all_distinct` to six decimals. With `with_ipv6` (a database of IPv6
// ranges), two columns more: ipv6_ranges and ipv6_networks_64.
void WritePlaceTotalsTable(std::string_view level,
                           std::span<const PlaceTotals> places,
                           std::uint64_t all_distinct, CodePage code_page,
                           TableFormat format, std::ostream& out,
                           bool with_ipv6 = false);

}  // namespace kavrel
