// Writers of a pick's IPv6 ranges, in the formats that take them so far:
// the range texts, the merged ranges and the CIDR blocks, one a line in
// RFC 5952's form, as the IPv4 writers write theirs. The other formats are
// written for IPv4 alone.
#pragma once

#include <ostream>
#include <span>

#include "range_export/range_writer.h"
#include "range_index/addresses/ipv6_address.h"

namespace kavrel {

// Whether WriteIpv6Ranges writes `format`.
bool WritesIpv6(RangeFormat format);

// Writes in `format` (one that WritesIpv6) the IPv6 ranges of a pick to
// `out`: for kRanges each of `taken` as "first-last", in their order; for
// the union formats the union of `taken` less that of `excepted`, a merged
// range "first-last" or a block "address/n" a line.
void WriteIpv6Ranges(std::span<const Ipv6Range> taken,
                     std::span<const Ipv6Range> excepted, RangeFormat format,
                     std::ostream& out);

}  // namespace kavrel
