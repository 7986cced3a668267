#include <string>

#include "range_export/format_families.h"
#include "range_export/ipset_restore.h"
#include "range_index/addresses/address_text.h"
#include "range_index/addresses/interval_union.h"

namespace kavrel {

void WriteFirewallSet(std::span<const AddressRange> merged, RangeFormat format,
                      const RangeWriterOptions& options, Output& output) {
  const std::string& name = options.set_name;
  switch (format) {
    case RangeFormat::kNft:
      output.Line("table inet " + name + " {");
      output.Line("\tset " + name + " {");
      output.Line("\t\ttype ipv4_addr");
      output.Line("\t\tflags interval");
      // nft takes no empty list of elements. The set holds the merged
      // ranges themselves: several times fewer elements than their blocks,
      // which nft checks and loads that much faster.
      if (!merged.empty()) {
        output.Line("\t\telements = {");
        WriteMergedLines(merged, "\t\t\t", ",", RangeEnds::kUnlessSingle,
                         output);
        output.Line("\t\t}");
      }
      output.Line("\t}");
      output.Line("}");
      return;
    case RangeFormat::kIpset:
      // The live set is made, when missing, with the room the new one gets.
      WriteIpsetReplacement(merged, name,
                            IpsetMaxElements(IpsetEntryCount(merged)), output);
      return;
    case RangeFormat::kMikrotik:
      output.Line("/ip firewall address-list");
      WriteBlockLines(merged, "add list=" + name + " address=", "", output);
      return;
    case RangeFormat::kCisco: {
      // Numbered as routers number entries by hand, with room between.
      std::uint64_t sequence = 0;
      ForEachCidrBlock(merged, [&](const CidrBlock& block) {
        sequence += 5;
        output.Line("ip prefix-list " + name + " seq " +
                    std::to_string(sequence) + " permit " +
                    FormatAddress(block.address) + "/" +
                    std::to_string(block.prefix_length));
      });
      return;
    }
    default:
      return;
  }
}

}  // namespace kavrel
