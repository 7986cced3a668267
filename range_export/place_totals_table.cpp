/*
 * Builds a delimited table, a header line and then a line for each place, in one string that is
 * cleared and reused. The format sets separator and line end once at the start, and only its CSV
 * form quotes. The IPv6 columns hang on the same flag in header and rows, so the two must change
 * together.
 */
#include "range_export/place_totals_table.h"

#include <cstdio>
#include <string>

#include "range_export/csv_field.h"
#include "range_index/addresses/address_count.h"

namespace kavrel {

double ShareOf(std::uint64_t distinct, std::uint64_t all) {
  // The zero test keeps 0/0, a NaN, out of the table; 1 of 4 addresses gives 0.25.
  return all == 0 ? 0.0
                  : static_cast<double>(distinct) / static_cast<double>(all);
}

void WritePlaceTotalsTable(std::string_view level,
                           std::span<const PlaceTotals> places,
                           std::uint64_t all_distinct, CodePage code_page,
                           TableFormat format, std::ostream& out,
                           bool with_ipv6) {
  const char separator = format == TableFormat::kCsv ? ',' : '\t';
  const char* line_end = format == TableFormat::kCsv ? "\r\n" : "\n";
  std::string line(level);
  for (const char* column :
       {"records", "addresses", "distinct_addresses", "share"}) {
    line += separator;
    line += column;
  }
  if (with_ipv6) {
    line += separator;
    line += "ipv6_ranges";
    line += separator;
    line += "ipv6_networks_64";
  }
  out << line << line_end;
  for (const PlaceTotals& place : places) {
    line.clear();
    const std::string name = DecodeToUtf8(place.value, code_page);
    if (format == TableFormat::kCsv) {
      // Only the name can hold a comma or a quote; the other fields are numbers.
      AppendCsvField(line, name);
    } else {
      line += name;
    }
    // Two distinct addresses of three give 0.666667, since the format rounds.
    char share[32];
    std::snprintf(share, sizeof share, "%.6f",
                  ShareOf(place.distinct_addresses, all_distinct));
    for (const std::string& field :
         {std::to_string(place.totals.range_count),
          std::to_string(place.totals.address_count),
          std::to_string(place.distinct_addresses), std::string(share)}) {
      line += separator;
      line += field;
    }
    if (with_ipv6) {
      line += separator;
      line += std::to_string(place.ipv6_ranges);
      line += separator;
      line += AddressCount(place.ipv6_networks_64).ToDecimal();
    }
    out << line << line_end;
  }
}

}  // namespace kavrel
