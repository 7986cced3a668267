// The families of formats that WriteRanges and WriteRangeUnion write, each
// in a file of its own.
#pragma once

#include <ostream>

#include "range_export/line_output.h"
#include "range_export/range_writer.h"

namespace kavrel {

// The lists: kRanges (the pick's range texts, as Memo2 shows them).
void WriteRangeTexts(const RangeList& pick, Output& output);

// A union of both families, as the union formats write it: the IPv4
// ranges, then the IPv6 ones (see Ipv6Part).
struct FamilyUnion {
  std::span<const AddressRange> ipv4;
  std::span<const Ipv6Range> ipv6;
  bool with_ipv4 = true;
  bool ipv6_always = false;  // Ipv6Part::always
  // Whether the IPv6 part is written: where it holds ranges, or alone, or
  // always.
  bool WritesIpv6() const { return !ipv6.empty() || !with_ipv4 || ipv6_always; }
};

// The lists of the union: kMerged, kCidr, kNginx and kNginxLines. Other
// formats: none.
void WriteUnionList(const FamilyUnion& merged, RangeFormat format,
                    const RangeWriterOptions& options, Output& output);

// Firewall and router sets of the union: kNft, kIpset, kMikrotik, kCisco and
// kCiscoObjectGroup (IPv4 alone), named options.set_name. Other formats:
// none.
void WriteFirewallSet(const FamilyUnion& merged, RangeFormat format,
                      const RangeWriterOptions& options, Output& output);

// The tables, a row for every range of the pick: kCsv and kJson. Other
// formats: none.
void WriteTable(const RangeList& pick, RangeFormat format, Output& output);

// The same, a row for each of `rows`.
void WriteTableRows(const TableRows& rows, RangeFormat format, Output& output);

}  // namespace kavrel
