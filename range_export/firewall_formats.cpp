#include <algorithm>
#include <string>

#include "range_export/format_families.h"
#include "range_index/addresses/address_text.h"
#include "range_index/addresses/interval_union.h"

namespace kavrel {
namespace {

// ipset's default; a set of more blocks declares room for them.
constexpr std::size_t kDefaultMaxElements = 65536;

}  // namespace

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
    case RangeFormat::kIpset: {
      // Created unless it exists, and emptied, so that the same restore
      // can run again and leaves just these blocks in the set.
      const bool whole_space = merged.size() == 1 && merged[0].first == 0 &&
                               merged[0].last == ~std::uint32_t{0};
      const std::uint64_t blocks = whole_space ? 2 : CountCidrBlocks(merged);
      output.Line(
          "create " + name + " hash:net family inet maxelem " +
          std::to_string(std::max<std::uint64_t>(blocks, kDefaultMaxElements)) +
          " -exist");
      output.Line("flush " + name);
      if (whole_space) {
        // hash:net stores no prefix of length 0.
        output.Line("add " + name + " 0.0.0.0/1");
        output.Line("add " + name + " 128.0.0.0/1");
      } else {
        WriteBlockLines(merged, "add " + name + " ", "", output);
      }
      return;
    }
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
