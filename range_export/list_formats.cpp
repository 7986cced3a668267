#include <string>

#include "range_export/format_families.h"

namespace kavrel {

void WriteRangeTexts(const RangeList& pick, Output& output) {
  RangeBuffer buffer;
  pick.ForEachPosition([&](std::uint32_t position) {
    output.Line(DecodeToUtf8(pick.RangeOf(position, buffer), pick.code_page()));
  });
}

void WriteUnionList(std::span<const AddressRange> merged, RangeFormat format,
                    const RangeWriterOptions& options, Output& output) {
  switch (format) {
    case RangeFormat::kMerged:
      WriteMergedLines(merged, "", "", RangeEnds::kAlways, output);
      return;
    case RangeFormat::kCidr:
      WriteBlockLines(merged, "", "", output);
      return;
    case RangeFormat::kNginx:
      WriteBlockLines(merged, "", " " + options.nginx_value + ";", output);
      return;
    default:
      return;
  }
}

}  // namespace kavrel
