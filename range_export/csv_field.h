// Fields of CSV text as RFC 4180 writes them.
#pragma once

#include <string>
#include <string_view>

namespace kavrel {

// Appends `field` to `text`, between double quotes with each quote doubled
// when it holds a comma, a quote or a line end, else as it is.
void AppendCsvField(std::string& text, std::string_view field);

}  // namespace kavrel
