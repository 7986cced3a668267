/*
 * Appends a field to CSV text, in one piece after a single search when nothing in it needs quotes.
 */
#include "range_export/csv_field.h"

namespace kavrel {

void AppendCsvField(std::string& text, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    text.append(field);
    return;
  }
  text.push_back('"');
  for (char c : field) {
    if (c == '"') text.push_back('"');
    text.push_back(c);
  }
  text.push_back('"');
}

}  // namespace kavrel
