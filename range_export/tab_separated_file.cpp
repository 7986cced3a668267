/*
 * Writes a record list as tab-separated lines, the records first and then the IPv6 ranges. Each
 * line joins a part made for its range with the names of its place, which are encoded on first use
 * and then reused. The names also pass through a UTF-8 check whose verdict is read only after the
 * last line, so when either error is thrown `out` may already hold text.
 */
#include "range_export/tab_separated_file.h"

#include <optional>
#include <string>
#include <vector>

#include "range_index/addresses/address_count.h"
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
  // The fields that follow the range on each line of place `place`.
  const auto fields_of = [&](std::uint32_t place) -> const std::string& {
    std::optional<std::string>& fields = place_fields[place];
    if (!fields) {
      fields.emplace();
      const PlaceNames names = records.NamesOfPlace(place);
      for (const std::string_view name :
           {records.CountryOfPlace(place), names.city, names.region,
            names.district}) {
        *fields += '\t';
        *fields += Encoded(name, records.code_page(), code_page);
      }
      *fields += "\r\n";
      // Plain char may be signed, and a byte from 0x80 up would then compare as negative without
      // the cast.
      for (const char c : *fields) {
        non_ascii |= static_cast<unsigned char>(c) >= 0x80;
      }
      // Fed once per place: the tail starts with a tab and ends with CRLF, so no multi-byte
      // sequence runs over its ends and repeats could not change the verdict.
      utf8.Feed(*fields);
    }
    return *fields;
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string& fields = fields_of(records.PlaceOf(i));
    line.clear();
    std::string why;
    if (const std::optional<AddressRange> range =
            records.AddressRangeOf(i, buffer, &why)) {
      // Two addresses of at most 15 characters and the separator take 33.
      char text[64];
      char* end = text;
      line += std::to_string(range->first) + '\t' +
              std::to_string(range->last) + '\t';
      end = WriteAddress(end, range->first);
      end = std::copy_n(" - ", 3, end);
      end = WriteAddress(end, range->last);
      line.append(text, end);
    } else {
      // The two tabs keep the range text in the third field.
      line += "\t\t";
      line +=
          Encoded(records.RangeOf(i, buffer), records.code_page(), code_page);
    }
    utf8.Feed(line);
    for (const char c : line)
      non_ascii |= static_cast<unsigned char>(c) >= 0x80;
    out << line << fields;
  }
  // The IPv6 ranges after, by place: their numbers as 128-bit decimals,
  // their range "first - last" as RFC 5952 writes addresses.
  const Ipv6Records& ipv6 = records.ipv6();
  for (std::size_t i = 0; i < ipv6.size(); ++i) {
    const Ipv6Range& range = ipv6.ranges()[i];
    line = AddressCount(range.first.number()).ToDecimal() + '\t' +
           AddressCount(range.last.number()).ToDecimal() + '\t' +
           FormatIpv6Address(range.first) + " - " +
           FormatIpv6Address(range.last);
    out << line << fields_of(ipv6.PlaceOfRange(i));
  }
  // Pure ASCII is also valid UTF-8, hence the `non_ascii` condition. The windows-1251 bytes D0 90
  // are "Рђ" but would read back as the UTF-8 letter "А".
  if (code_page == CodePage::kWindows1251 && non_ascii && utf8.IsValid()) {
    RaiseError(
        "The file would read back as UTF-8: its names in windows-1251 happen "
        "to be well-formed UTF-8");
  }
}

}  // namespace kavrel
