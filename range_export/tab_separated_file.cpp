#include "range_export/tab_separated_file.h"

#include <optional>
#include <string>
#include <vector>

#include "range_index/addresses/address_text.h"
#include "range_index/base/error.h"

namespace kavrel {
namespace {

// `name` (in the records' code page) in `code_page`.
std::string Encoded(std::string_view name, CodePage from, CodePage code_page) {
  const std::string utf8 = DecodeToUtf8(name, from);
  std::optional<std::string> encoded = EncodeFromUtf8(utf8, code_page);
  if (!encoded) {
    RaiseError("The name \"" + utf8 + "\" cannot be written in " +
               (code_page == CodePage::kUtf8 ? "UTF-8" : "windows-1251"));
  }
  return std::move(*encoded);
}

}  // namespace

void WriteTabSeparatedFile(const RecordList& records, CodePage code_page,
                           std::ostream& out) {
  // "\tcountry\tcity\tregion\tdistrict\r\n" of each place, made once.
  std::vector<std::optional<std::string>> place_fields(records.place_count());
  Utf8Validator utf8;
  bool non_ascii = false;
  RangeBuffer buffer;
  std::string line;
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::optional<std::string>& fields = place_fields[records.PlaceOf(i)];
    if (!fields) {
      const RecordView record = records[i];
      fields.emplace();
      for (const std::string_view name : {records.CountryOf(i), record.city,
                                          record.region, record.district}) {
        *fields += '\t';
        *fields += Encoded(name, records.code_page(), code_page);
      }
      *fields += "\r\n";
      for (const char c : *fields) {
        non_ascii |= static_cast<unsigned char>(c) >= 0x80;
      }
      utf8.Feed(*fields);
    }
    line.clear();
    std::string why;
    if (const std::optional<AddressRange> range =
            records.AddressRangeOf(i, buffer, &why)) {
      char text[64];
      char* end = text;
      line += std::to_string(range->first) + '\t' +
              std::to_string(range->last) + '\t';
      end = WriteAddress(end, range->first);
      end = std::copy_n(" - ", 3, end);
      end = WriteAddress(end, range->last);
      line.append(text, end);
    } else {
      line += "\t\t";
      line +=
          Encoded(records.RangeOf(i, buffer), records.code_page(), code_page);
    }
    utf8.Feed(line);
    for (const char c : line)
      non_ascii |= static_cast<unsigned char>(c) >= 0x80;
    out << line << *fields;
  }
  if (code_page == CodePage::kWindows1251 && non_ascii && utf8.IsValid()) {
    RaiseError(
        "The file would read back as UTF-8: its names in windows-1251 happen "
        "to be well-formed UTF-8");
  }
}

}  // namespace kavrel
