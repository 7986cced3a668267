/*
 * Writes ranges as a table, either CSV or a JSON array with one object to a line. `WriteTable`
 * turns a pick of records into rows, decoding their texts to UTF-8, and passes them to
 * `WriteTableRows`, which formats any source of rows. Rows are pushed through a callback one at a
 * time, so the table is never held whole in memory.
 */
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "range_export/csv_field.h"
#include "range_export/format_families.h"
#include "range_index/addresses/address_text.h"

namespace kavrel {

void WriteTableRows(const TableRows& rows, RangeFormat format, Output& output) {
  // Any other format writes nothing and leaves the rows unvisited.
  if (format != RangeFormat::kCsv && format != RangeFormat::kJson) return;
  const bool csv = format == RangeFormat::kCsv;
  if (csv) output.Line("start,end,range,district,region,city");
  // A JSON row is written when the next one comes, with a comma after it,
  // or at the end without.
  std::string row;
  bool pending = false;
  rows([&](const TableRow& table_row) {
    const std::optional<AddressRange>& range = table_row.range;
    const std::string first = range ? FormatAddress(range->first) : "";
    const std::string last = range ? FormatAddress(range->last) : "";
    if (csv) {
      row.clear();
      // The order must match the header line. The views point at strings that live until this call
      // ends.
      const std::string_view fields[] = {first,
                                         last,
                                         table_row.range_text,
                                         table_row.district,
                                         table_row.region,
                                         table_row.city};
      for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0) row.push_back(',');
        AppendCsvField(row, fields[i]);
      }
      output.Line(row);
      return;
    }
    if (pending) {
      row.push_back(',');
      output.Line(row);
    } else {
      output.Line("[");
    }
    // The ordered kind keeps the keys in the order they are set; the plain `json` type would sort
    // them by name.
    nlohmann::ordered_json object;
    object["start"] = range ? nlohmann::json(first) : nullptr;
    object["end"] = range ? nlohmann::json(last) : nullptr;
    object["range"] = table_row.range_text;
    object["district"] = table_row.district;
    object["region"] = table_row.region;
    object["city"] = table_row.city;
    // `dump` throws on text that is not valid UTF-8, so rows must arrive already decoded.
    row = object.dump();
    pending = true;
  });
  if (csv) return;
  if (pending) {
    output.Line(row);
    output.Line("]");
  } else {
    output.Line("[]");
  }
}

void WriteTable(const RangeList& pick, RangeFormat format, Output& output) {
  const CodePage code_page = pick.code_page();
  RangeBuffer buffer;
  WriteTableRows(
      [&](const std::function<void(const TableRow&)>& visit) {
        pick.ForEachPosition([&](std::uint32_t position) {
          const RecordView record = pick.RecordAt(position);
          // The decoded strings are kept in a local array so that they outlive the call to
          // `visit`.
          const std::string texts[] = {DecodeToUtf8(record.range, code_page),
                                       DecodeToUtf8(record.district, code_page),
                                       DecodeToUtf8(record.region, code_page),
                                       DecodeToUtf8(record.city, code_page)};
          visit({pick.AddressRangeOf(position, buffer), texts[0], texts[1],
                 texts[2], texts[3]});
        });
      },
      format, output);
}

}  // namespace kavrel
