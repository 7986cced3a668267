#include "range_export/database_export.h"

#include <string>

#include "range_index/addresses/address_range.h"
#include "range_index/text/code_page.h"

namespace kavrel {

std::string NginxQuoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

void WriteNginxGeo(const RecordList& records, std::span<const RecordSpan> spans,
                   std::ostream& out) {
  out << "# The city of each address, from a kavrel database.\n"
         "geo $kavrel_city {\n"
         "    ranges;\n";
  std::string line;
  for (std::size_t i = 0; i < spans.size();) {
    const std::string_view city = records[spans[i].position].city;
    // The run of neighbouring spans of the same city.
    std::size_t end = i + 1;
    while (end < spans.size() &&
           std::uint64_t{spans[end - 1].last} + 1 == spans[end].first &&
           records[spans[end].position].city == city) {
      ++end;
    }
    line.clear();
    line += "    ";
    line += FormatAddress(spans[i].first);
    line += '-';
    line += FormatAddress(spans[end - 1].last);
    line += ' ';
    line += NginxQuoted(DecodeToUtf8(city, records.code_page()));
    line += ";\n";
    out << line;
    i = end;
  }
  out << "}\n";
}

}  // namespace kavrel
