#include <nlohmann/json.hpp>
#include <string>

#include "range_export/csv_field.h"
#include "range_export/format_families.h"
#include "range_index/addresses/address_text.h"

namespace kavrel {
void WriteTable(const RangeList& pick, RangeFormat format, Output& output) {
  const CodePage code_page = pick.code_page();
  if (format != RangeFormat::kCsv && format != RangeFormat::kJson) return;
  const bool csv = format == RangeFormat::kCsv;
  if (csv) {
    output.Line("start,end,range,district,region,city");
  } else if (pick.empty()) {
    output.Line("[]");
    return;
  } else {
    output.Line("[");
  }
  RangeBuffer buffer;
  std::string row;
  std::size_t rows = 0;
  pick.ForEachPosition([&](std::uint32_t position) {
    const std::optional<AddressRange> range =
        pick.AddressRangeOf(position, buffer);
    const RecordView record = pick.RecordAt(position);
    const std::string fields[] = {
        range ? FormatAddress(range->first) : std::string(),
        range ? FormatAddress(range->last) : std::string(),
        DecodeToUtf8(record.range, code_page),
        DecodeToUtf8(record.district, code_page),
        DecodeToUtf8(record.region, code_page),
        DecodeToUtf8(record.city, code_page)};
    row.clear();
    if (csv) {
      for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0) row.push_back(',');
        AppendCsvField(row, fields[i]);
      }
    } else {
      nlohmann::ordered_json object;
      object["start"] = range ? nlohmann::json(fields[0]) : nullptr;
      object["end"] = range ? nlohmann::json(fields[1]) : nullptr;
      object["range"] = fields[2];
      object["district"] = fields[3];
      object["region"] = fields[4];
      object["city"] = fields[5];
      row = object.dump();
      if (++rows < pick.size()) row.push_back(',');
    }
    output.Line(row);
  });
  if (!csv) output.Line("]");
}

}  // namespace kavrel
