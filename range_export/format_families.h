// The families of formats that WriteRanges and WriteRangeUnion write, each
// in a file of its own.
#pragma once

#include <ostream>

#include "range_export/line_output.h"
#include "range_export/range_writer.h"

namespace kavrel {

// The lists: kRanges (the pick's range texts, as Memo2 shows them).
void WriteRangeTexts(const RangeList& pick, Output& output);

// The lists of the union: kMerged, kCidr, kNginx and kNginxLines. Other
// formats: none.
void WriteUnionList(std::span<const AddressRange> merged, RangeFormat format,
                    const RangeWriterOptions& options, Output& output);

// Firewall and router sets of the union: kNft, kIpset, kMikrotik, kCisco and
// kCiscoObjectGroup, named options.set_name. Other formats: none.
void WriteFirewallSet(std::span<const AddressRange> merged, RangeFormat format,
                      const RangeWriterOptions& options, Output& output);

// The tables, a row for every range of the pick: kCsv and kJson. Other
// formats: none.
void WriteTable(const RangeList& pick, RangeFormat format, Output& output);

// The same, a row for each of `rows`.
void WriteTableRows(const TableRows& rows, RangeFormat format, Output& output);

}  // namespace kavrel
