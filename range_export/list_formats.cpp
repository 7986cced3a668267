/*
 * Turns a pick's range texts, or a union of both address families, into plain lists through the
 * line writers of Output. WriteUnionList puts IPv4 before IPv6 and consults none of the union's
 * flags, since an empty family simply yields no lines.
 */
#include <algorithm>
#include <string>

#include "range_export/format_families.h"

namespace kavrel {

void WriteRangeTexts(const RangeList& pick, Output& output) {
  RangeBuffer buffer;
  pick.ForEachPosition([&](std::uint32_t position) {
    output.Line(DecodeToUtf8(pick.RangeOf(position, buffer), pick.code_page()));
  });
}

void WriteUnionList(const FamilyUnion& merged, RangeFormat format,
                    const RangeWriterOptions& options, Output& output) {
  const std::string nginx_after = " " + options.nginx_value + ";";
  switch (format) {
    case RangeFormat::kMerged:
      WriteMergedLines(merged.ipv4, "", "", RangeEnds::kAlways, output);
      WriteIpv6MergedLines(merged.ipv6, "", "", RangeEnds::kAlways, output);
      return;
    case RangeFormat::kCidr:
      WriteBlockLines(merged.ipv4, "", "", output);
      WriteIpv6BlockLines(merged.ipv6, "", "", output);
      return;
    // Bare entries with no geo block around them, for including inside one.
    case RangeFormat::kNginxLines:
      WriteBlockLines(merged.ipv4, "", nginx_after, output);
      WriteIpv6BlockLines(merged.ipv6, "", nginx_after, output);
      return;
    case RangeFormat::kNginx: {
      // A block that stands as it is in a file of nginx's conf.d: its
      // variable, $kavrel_NAME, is 1 (or the value given) for the place's
      // addresses, 0 for the others.
      std::string variable = options.set_name.starts_with("kavrel")
                                 ? options.set_name
                                 : "kavrel_" + options.set_name;
      // A dot or hyphen cannot be part of an nginx variable's name, so "us-east.1" gives
      // $kavrel_us_east_1; set names that differ only in these characters end up with the same
      // variable.
      std::replace_if(
          variable.begin(), variable.end(),
          [](char c) { return c == '.' || c == '-'; }, '_');
      output.Line("geo $" + variable + " {");
      output.Line("    default 0;");
      WriteBlockLines(merged.ipv4, "    ", nginx_after, output);
      WriteIpv6BlockLines(merged.ipv6, "    ", nginx_after, output);
      output.Line("}");
      return;
    }
    default:
      return;
  }
}

}  // namespace kavrel
