#include <string>

#include "range_export/format_families.h"
#include "range_export/ipset_restore.h"
#include "range_index/addresses/address_text.h"
#include "range_index/addresses/interval_union.h"

namespace kavrel {
namespace {

// The netmask of a prefix length: 24 gives 255.255.255.0.
std::uint32_t MaskOf(std::uint8_t prefix_length) {
  return prefix_length == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix_length);
}

}  // namespace

void WriteFirewallSet(std::span<const AddressRange> merged, RangeFormat format,
                      const RangeWriterOptions& options, Output& output) {
  const std::string& name = options.set_name;
  switch (format) {
    case RangeFormat::kNft: {
      // One file is one transaction: the table and the set are declared with
      // "add", which leaves them be where they exist (with the user's own
      // chains beside them), then the set is emptied and filled. Loaded
      // again, or after last month's file, it replaces the set's elements
      // at once, and a file that fails changes nothing.
      const std::string set = "inet " + name + " " + name;
      output.Line("add table inet " + name);
      output.Line("add set " + set + " { type ipv4_addr; flags interval; }");
      output.Line("flush set " + set);
      // nft takes no empty list of elements. The set holds the merged
      // ranges themselves: several times fewer elements than their blocks,
      // which nft checks and loads that much faster.
      if (!merged.empty()) {
        output.Line("add element " + set + " {");
        WriteMergedLines(merged, "\t", ",", RangeEnds::kUnlessSingle, output);
        output.Line("}");
      }
      return;
    }
    case RangeFormat::kIpset:
      WriteIpsetReplacement(merged, name, output);
      return;
    case RangeFormat::kMikrotik:
      // Imported again (next month's list), RouterOS would stop at the
      // first address already listed: the list is emptied first.
      output.Line("/ip firewall address-list");
      output.Line("remove [find list=" + name + "]");
      WriteBlockLines(merged, "add list=" + name + " address=", "", output);
      return;
    case RangeFormat::kCisco: {
      // Numbered as routers number entries by hand, with room between. Each
      // entry takes any route inside its block ("le 32"), as route filters
      // by place want.
      std::uint64_t sequence = 0;
      ForEachCidrBlock(merged, [&](const CidrBlock& block) {
        sequence += 5;
        std::string line = "ip prefix-list " + name + " seq " +
                           std::to_string(sequence) + " permit " +
                           FormatAddress(block.address) + "/" +
                           std::to_string(block.prefix_length);
        if (block.prefix_length < 32) line += " le 32";
        output.Line(line);
      });
      return;
    }
    case RangeFormat::kCiscoObjectGroup:
      // For traffic ACLs: the blocks as network objects, address and mask.
      output.Line("object-group network " + name);
      ForEachCidrBlock(merged, [&](const CidrBlock& block) {
        output.Line(" network-object " + FormatAddress(block.address) + " " +
                    FormatAddress(MaskOf(block.prefix_length)));
      });
      return;
    default:
      return;
  }
}

}  // namespace kavrel
