#include <string>

#include "range_export/format_families.h"
#include "range_export/ipset_restore.h"
#include "range_index/addresses/address_text.h"
#include "range_index/addresses/interval_union.h"
#include "range_index/addresses/ipv6_union.h"

namespace kavrel {
namespace {

// The netmask of a prefix length: 24 gives 255.255.255.0.
std::uint32_t MaskOf(std::uint8_t prefix_length) {
  return prefix_length == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix_length);
}

}  // namespace

void WriteFirewallSet(const FamilyUnion& merged, RangeFormat format,
                      const RangeWriterOptions& options, Output& output) {
  const std::string& name = options.set_name;
  const bool ipv4 = merged.with_ipv4;
  const bool ipv6 = merged.WritesIpv6();
  switch (format) {
    case RangeFormat::kNft: {
      // One file is one transaction: the table and the sets are declared
      // with "add", which leaves them be where they exist (with the user's
      // own chains beside them), then each set is emptied and filled.
      // Loaded again, or after last month's file, it replaces the sets'
      // elements at once, and a file that fails changes nothing.
      output.Line("add table inet " + name);
      // nft takes no empty list of elements. A set holds the merged ranges
      // themselves: several times fewer elements than their blocks, which
      // nft checks and loads that much faster.
      const auto write_set = [&](const std::string& set_name,
                                 std::string_view type, bool empty,
                                 const auto& write_elements) {
        const std::string set = "inet " + name + " " + set_name;
        output.Line("add set " + set + " { type " + std::string(type) +
                    "; flags interval; }");
        output.Line("flush set " + set);
        if (empty) return;
        output.Line("add element " + set + " {");
        write_elements();
        output.Line("}");
      };
      if (ipv4) {
        write_set(name, "ipv4_addr", merged.ipv4.empty(), [&] {
          WriteMergedLines(merged.ipv4, "\t", ",", RangeEnds::kUnlessSingle,
                           output);
        });
      }
      if (ipv6) {
        write_set(Ipv6SetName(name), "ipv6_addr", merged.ipv6.empty(), [&] {
          WriteIpv6MergedLines(merged.ipv6, "\t", ",", RangeEnds::kUnlessSingle,
                               output);
        });
      }
      return;
    }
    case RangeFormat::kIpset:
      if (ipv4) WriteIpsetReplacement(merged.ipv4, name, output);
      if (ipv6) WriteIpv6IpsetReplacement(merged.ipv6, name, output);
      return;
    case RangeFormat::kMikrotik:
      // Imported again (next month's list), RouterOS would stop at the
      // first address already listed: the list is emptied first.
      if (ipv4) {
        output.Line("/ip firewall address-list");
        output.Line("remove [find list=" + name + "]");
        WriteBlockLines(merged.ipv4, "add list=" + name + " address=", "",
                        output);
      }
      if (ipv6) {
        output.Line("/ipv6 firewall address-list");
        output.Line("remove [find list=" + name + "]");
        WriteIpv6BlockLines(merged.ipv6, "add list=" + name + " address=", "",
                            output);
      }
      return;
    case RangeFormat::kCisco: {
      // Numbered as routers number entries by hand, with room between. Each
      // entry takes any route inside its block ("le 32", "le 128"), as
      // route filters by place want.
      // The entries of one family, "ip" or "ipv6", of `bits`-bit blocks.
      const auto entry = [&name](std::string_view family, std::uint64_t& seq,
                                 const std::string& block, int length,
                                 int bits) {
        seq += 5;
        std::string line = std::string(family) + " prefix-list " + name +
                           " seq " + std::to_string(seq) + " permit " + block +
                           "/" + std::to_string(length);
        if (length < bits) line += " le " + std::to_string(bits);
        return line;
      };
      std::uint64_t sequence = 0;
      ForEachCidrBlock(merged.ipv4, [&](const CidrBlock& block) {
        output.Line(entry("ip", sequence, FormatAddress(block.address),
                          block.prefix_length, 32));
      });
      sequence = 0;
      ForEachIpv6CidrBlock(merged.ipv6, [&](const Ipv6CidrBlock& block) {
        output.Line(entry("ipv6", sequence, FormatIpv6Address(block.address),
                          block.prefix_length, 128));
      });
      return;
    }
    case RangeFormat::kCiscoObjectGroup:
      // For traffic ACLs: the blocks as network objects, address and mask.
      // IOS keeps IPv6 objects in groups of another kind (object-group
      // v6-network), which this format does not write.
      if (!ipv4) return;
      output.Line("object-group network " + name);
      ForEachCidrBlock(merged.ipv4, [&](const CidrBlock& block) {
        output.Line(" network-object " + FormatAddress(block.address) + " " +
                    FormatAddress(MaskOf(block.prefix_length)));
      });
      return;
    default:
      return;
  }
}

}  // namespace kavrel
