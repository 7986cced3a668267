/*
 * Builds the arrays of ParsedLines straight from places and ranges, with no line of text in
 * between. A place passes through Prepare, which cleans and measures its names, then Place, which
 * interns the joined key and stores a new one in lines_. The number Place returns indexes the
 * places, country lengths and locations, so these grow together, and it must be obtained before a
 * record or location can refer to it. Finish moves everything out.
 */
#include "range_index/sources/place_records.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <utility>

#include "range_index/addresses/address_text.h"
#include "range_index/base/error.h"

namespace kavrel {

// kKeptWithLocation sets both flags, so locations are kept only along with countries.
PlaceRecords::PlaceRecords(CountryField country) : country_(country) {
  lines_.code_page = CodePage::kUtf8;
  lines_.keeps_country = country != CountryField::kDropped;
  lines_.keeps_location = country == CountryField::kKeptWithLocation;
}

void PlaceRecords::AppendFieldText(std::string_view text, std::string& out) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c;
    // U8_NEXT moves i past what it read, ill-formed bytes included, so the loop always advances; c
    // is negative for those.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else if (c == '\t' || c == '\n' || c == '\r' || c == 0) {
      out += ' ';
    } else {
      out.append(text.substr(start, i - start));
    }
  }
}

PreparedPlace PlaceRecords::Prepare(const SourcePlace& place,
                                    CountryField country) {
  PreparedPlace prepared;
  std::string& key = prepared.key;
  const std::array<std::string_view, 3> names = {place.city, place.region,
                                                 place.district};
  for (std::size_t i = 0; i < names.size(); ++i) {
    // AppendFieldText leaves no tab inside a name, so different names cannot join into the same
    // key. "Omsk", "Re" and "D" give "Omsk\tRe\tD" with lengths 4, 2 and 1.
    if (i > 0) key += '\t';
    const std::size_t before = key.size();
    AppendFieldText(names[i], key);
    // Measured after cleaning, since one bad byte can grow to the three of U+FFFD. The clamp keeps
    // the cast in range for a huge name, which the next check refuses.
    prepared.lengths[i] = static_cast<std::uint32_t>(
        std::min(key.size() - before, kMaxNameLength + 1));
    if (key.size() - before > kMaxNameLength) {
      RaiseError("A name is longer than " + std::to_string(kMaxNameLength) +
                 " bytes");
    }
  }
  const std::size_t names_length = key.size();
  if (country != CountryField::kDropped) {
    key += '\t';
    AppendFieldText(place.country, key);
    if (key.size() - names_length - 1 > kMaxNameLength) {
      RaiseError("A country is longer than " + std::to_string(kMaxNameLength) +
                 " bytes");
    }
    // The 1 is the tab before the country: names of 9 bytes and a key of 12 after "\tRU" give 12 -
    // 9 - 1 = 2.
    prepared.country_length =
        static_cast<std::uint32_t>(key.size() - names_length - 1);
  }
  return prepared;
}

std::uint32_t PlaceRecords::Place(const SourcePlace& place) {
  return Place(Prepare(place, country_));
}

// The place must have been prepared with the constructor's CountryField, which decides whether the
// key ends in a country and whether its length is stored here.
std::uint32_t PlaceRecords::Place(const PreparedPlace& place) {
  const auto text_of = [this](std::uint32_t number) {
    const RawPlace& raw = lines_.places[number];
    return std::string_view(lines_.names)
        .substr(raw.offset, lines_.KeyLength(number));
  };
  // text_of uses a number as an index into lines_.places, so a new number must be the index of the
  // RawPlace appended below.
  const auto [number, added] = table_.Intern(place.key, text_of);
  if (added) {
    RawPlace raw{};
    // Taken before the key is appended, so that it points at the key's first byte.
    raw.offset = lines_.names.size();
    raw.city_length = place.lengths[0];
    raw.region_length = place.lengths[1];
    raw.district_length = place.lengths[2];
    lines_.names += place.key;
    lines_.places.push_back(raw);
    if (lines_.keeps_country) {
      lines_.country_lengths.push_back(place.country_length);
    }
    // One entry for each new place, even if no location ever comes, because AddLocation indexes by
    // place number.
    if (lines_.keeps_location) lines_.locations.emplace_back();
  }
  return number;
}

void PlaceRecords::AddLocation(std::uint32_t place, double latitude,
                               double longitude) {
  if (lines_.keeps_location) lines_.locations[place].Add(latitude, longitude);
}

namespace {

// The packed codes (see packed_range.h) of the decimal text of each byte
// value, and their number.
struct ByteCodes {
  std::uint16_t codes;
  std::uint8_t length;
};
// These codes have to agree with those PackRange gives to "." and "-"; place_records_test compares
// the two results.
constexpr unsigned kDotCode = 2;
constexpr unsigned kDashCode = 1;
constexpr std::array<ByteCodes, 256> kByteCodes = [] {
  std::array<ByteCodes, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    const unsigned digits = byte >= 100 ? 3 : byte >= 10 ? 2 : 1;
    unsigned value = byte;
    std::uint16_t codes = 0;
    // The last digit comes first and takes the lowest four bits: 127 puts 7 at bit 0, 2 at bit 4
    // and 1 at bit 8, so the codes read 1, 2, 7 from the top. Three digits need 12 bits, which fit
    // the uint16_t.
    for (unsigned i = 0; i < digits; ++i) {
      codes = static_cast<std::uint16_t>(codes | (kFirstDigitCode + value % 10)
                                                     << (4 * i));
      value /= 10;
    }
    table[byte] = {codes, static_cast<std::uint8_t>(digits)};
  }
  return table;
}();

}  // namespace

RawRecord PlaceRecords::RecordOf(AddressRange range, std::uint32_t place) {
  // The text "a.b.c.d-e.f.g.h", 15 to 31 characters, packed as PackRange
  // packs it: four bits a character, from the top of a 128-bit number.
  Uint128 codes = 0;
  unsigned length = 0;
  for (const std::uint32_t address : {range.first, range.last}) {
    // The length is zero only before the first address, so the dash falls between the two.
    if (length > 0) {
      codes = codes << 4 | kDashCode;
      ++length;
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
      if (shift != 24) {
        codes = codes << 4 | kDotCode;
        ++length;
      }
      const ByteCodes& byte = kByteCodes[(address >> shift) & 0xFF];
      codes = codes << (4 * byte.length) | byte.codes;
      length += byte.length;
    }
  }
  // Moves the first character to the top four bits. The shift is 68 bits for the shortest text (15
  // characters) and 4 for the longest (31), so it stays below the width of the number.
  codes <<= 4 * (32 - length);
  RawRecord record{};
  record.range.high = static_cast<std::uint64_t>(codes >> 64);
  record.range.low = static_cast<std::uint64_t>(codes);
  record.place = place;
  return record;
}

void PlaceRecords::Add(AddressRange range, std::uint32_t place) {
  lines_.records.push_back(RecordOf(range, place));
}

void PlaceRecords::Add(UnfilledLargeVector<RawRecord> records) {
  if (lines_.records.empty()) {
    lines_.records = std::move(records);
  } else {
    lines_.records.insert(lines_.records.end(), records.begin(), records.end());
  }
}

// table_ still holds numbers whose texts have left with lines_, so Place must not be called
// afterwards.
ParsedLines PlaceRecords::Finish() { return std::move(lines_); }

}  // namespace kavrel
