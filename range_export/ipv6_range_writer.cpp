/*
 * Writes a pick's IPv6 ranges to a stream as text, one a line. WritesIpv6 tells which formats are
 * taken; WriteIpv6Ranges then prints the ranges as given, or merges them, subtracts the exceptions
 * and prints what is left as ranges or CIDR blocks.
 */
#include "range_export/ipv6_range_writer.h"

#include <string>
#include <vector>

#include "range_index/addresses/ipv6_union.h"

namespace kavrel {
namespace {

void WriteRangeLine(const Ipv6Range& range, std::ostream& out) {
  char text[2 * kWriteIpv6AddressRoom + 1];
  char* end = WriteIpv6Address(text, range.first);
  *end++ = '-';
  end = WriteIpv6Address(end, range.last);
  *end++ = '\n';
  out.write(text, end - text);
}

}  // namespace

bool WritesIpv6(RangeFormat format) {
  return format == RangeFormat::kRanges || format == RangeFormat::kMerged ||
         format == RangeFormat::kCidr;
}

void WriteIpv6Ranges(std::span<const Ipv6Range> taken,
                     std::span<const Ipv6Range> excepted, RangeFormat format,
                     std::ostream& out) {
  if (format == RangeFormat::kRanges) {
    // Order, overlaps and duplicates stay as given, and `excepted` has no effect on this format.
    for (const Ipv6Range& range : taken) WriteRangeLine(range, out);
    return;
  }
  std::vector<Ipv6Range> merged =
      MergeIpv6Ranges(std::vector<Ipv6Range>(taken.begin(), taken.end()));
  if (!excepted.empty()) {
    // With ::1-::5 and ::4-::9 taken and ::3 excepted, ::1-::2 and ::4-::9 remain.
    merged = SubtractIpv6Ranges(merged, MergeIpv6Ranges(std::vector<Ipv6Range>(
                                            excepted.begin(), excepted.end())));
  }
  if (format == RangeFormat::kMerged) {
    for (const Ipv6Range& range : merged) WriteRangeLine(range, out);
    return;
  }
  // Any format not handled above comes out as CIDR blocks, so a caller must ask WritesIpv6 first.
  ForEachIpv6CidrBlock(merged, [&out](const Ipv6CidrBlock& block) {
    char text[kWriteIpv6AddressRoom + 5];
    char* end = WriteIpv6Address(text, block.address);
    const std::string prefix = "/" + std::to_string(block.prefix_length) + "\n";
    out.write(text, end - text) << prefix;
  });
}

}  // namespace kavrel
