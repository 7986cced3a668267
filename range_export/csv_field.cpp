#include "range_export/csv_field.h"

#include <algorithm>

namespace kavrel {

void AppendCsvField(std::string& text, std::string_view field) {
  // A loop, where find_first_of calls memchr for every byte.
  if (std::none_of(field.begin(), field.end(), [](char c) {
        return c == ',' || c == '"' || c == '\r' || c == '\n';
      })) {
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
