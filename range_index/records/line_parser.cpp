#include "range_index/records/line_parser.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string>

#include "range_index/base/error.h"
#include "range_index/base/in_parallel.h"
#include "range_index/base/merged_numbering.h"
#include "range_index/records/line_fields.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kavrel {
namespace {

// Reservations beyond this are left to growth, so that a huge file does not
// ask for address space it will never use.
constexpr std::uint64_t kMaxReservation = std::uint64_t{1} << 30;
// Records are reserved for lines of this length, shorter than any real
// database line: the reservation is only address space until it is used,
// and growing the array would copy it.
constexpr std::uint64_t kBytesPerLineEstimate = 24;
// What a record may take in memory at the peak of a load: its raw record,
// and as much again while the records are ordered; counted as 24 bytes a
// record, above the 20 it takes, which keeps the bound on lines at one in
// every 16 bytes of the file.
constexpr std::uint64_t kBytesPerRecord = 48;
static_assert(kBytesPerRecord >= 2 * sizeof(RawRecord));
// A database may take three times its size in memory, and at least this.
constexpr std::uint64_t kMinMemoryBudget = std::uint64_t{256} << 20;

// The offset of the first tab, LF or CR in bytes, or bytes.size().
size_t FindFieldOrLineEnd(std::string_view bytes) {
  const char* data = bytes.data();
  const size_t size = bytes.size();
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i + 16 <= size; i += 16) {
    const __m128i chunk =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, tab), _mm_cmpeq_epi8(chunk, lf)),
        _mm_cmpeq_epi8(chunk, cr));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < size; ++i) {
    if (data[i] == '\t' || data[i] == '\n' || data[i] == '\r') return i;
  }
  return size;
}

// The length of a city, region or district (or of `what` else); raises an
// Error when it is longer than kMaxNameLength.
std::uint32_t CheckedLength(size_t length,
                            const char* what = "city, region or district") {
  if (length > kMaxNameLength) {
    RaiseError(std::string("The database holds a ") + what + " longer than " +
               std::to_string(kMaxNameLength) + " bytes");
  }
  return static_cast<std::uint32_t>(length);
}

// `text` as a decimal number ("55.7558", "-33.9"), or NaN when it is none.
// Numbers of at most 15 digits, as these fields hold, are read here: their
// digits and their power of ten are exact doubles, so that one division
// rounds as std::from_chars does; others are left to it.
double ReadDecimal(std::string_view text) {
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3, 1e4,  1e5,
                                            1e6,  1e7,  1e8,  1e9, 1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15};
  std::size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
  std::uint64_t digits = 0;
  int count = 0;
  int fraction = -1;  // digits after the point, once there is one
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      ++count;
      if (fraction >= 0) ++fraction;
    } else if (c == '.' && fraction < 0) {
      fraction = 0;
    } else {
      break;
    }
  }
  if (at == text.size() && count > 0 && count <= 15 && fraction != 0) {
    const double value =
        static_cast<double>(digits) / kPowersOfTen[std::max(fraction, 0)];
    return text[0] == '-' ? -value : value;
  }
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  return text.empty() || error != std::errc() ||
                 end != text.data() + text.size()
             ? std::numeric_limits<double>::quiet_NaN()
             : value;
}

}  // namespace

std::uint64_t MaxRecordsOfText(std::uint64_t text_size) {
  return std::min<std::uint64_t>(
      std::max(text_size * 3, kMinMemoryBudget) / kBytesPerRecord,
      UINT32_MAX - 1);
}

LineParser::LineParser(std::uint64_t size_hint, std::uint64_t text_size,
                       CountryField country)
    : max_records_(MaxRecordsOfText(std::max(size_hint, text_size))) {
  const std::uint64_t reserve = std::min(size_hint, kMaxReservation);
  parsed_.records.reserve(reserve / kBytesPerLineEstimate);
  // IPv6 lines are longer; room for them too is only address space until
  // used, and spares the copies of growing.
  parsed_.ipv6_records.reserve(reserve / (2 * kBytesPerLineEstimate));
  parsed_.keeps_country = country != CountryField::kDropped;
  parsed_.keeps_location = country == CountryField::kKeptWithLocation;
}

LineParser::~LineParser() = default;

bool LineParser::Feed(std::string_view piece) {
  if (ended_) return false;
  if (const void* zero = std::memchr(piece.data(), 0, piece.size())) {
    piece = piece.substr(0, static_cast<const char*>(zero) - piece.data());
    ended_ = true;
  }
  size_t pos = 0;
  if (after_cr_ && !piece.empty()) {
    after_cr_ = false;
    if (piece[0] == '\n') pos = 1;  // the LF of a CRLF split between pieces
  }
  while (pos < piece.size()) {
    if (field_ == 1 && line_length_ == 0) {
      const size_t used = ReadWholeLine(piece.substr(pos));
      if (used != 0) {
        pos += used;
        if (batch_size_ == kBatchSize) AddBatch();
        continue;
      }
      AddBatch();  // the records of the lines before come first
    }
    const size_t end = pos + FindFieldOrLineEnd(piece.substr(pos));
    AppendToField(piece.substr(pos, end - pos));
    if (end == piece.size()) break;
    const char separator = piece[end];
    pos = end + 1;
    if (separator == '\t') {
      ++line_length_;
      EndField();
      continue;
    }
    EndLine();
    if (separator == '\r') {
      if (pos == piece.size()) {
        after_cr_ = true;
      } else if (piece[pos] == '\n') {
        ++pos;
      }
    }
  }
  AddBatch();  // its lines' texts are the piece's
  return !ended_;
}

void LineParser::Append(std::vector<ParsedLines> later) {
  if (ended_ || later.empty()) return;
  // The places of all parts are numbered at once, this parser's first,
  // as they first come; each part's records are left pending, with how to
  // number them anew.
  std::vector<std::vector<std::string_view>> keys(later.size() + 1);
  const auto keys_of = [](const ParsedLines& lines,
                          std::vector<std::string_view>& part_keys) {
    part_keys.resize(lines.places.size());
    for (std::size_t i = 0; i < lines.places.size(); ++i) {
      part_keys[i] =
          std::string_view(lines.names)
              .substr(lines.places[i].offset,
                      lines.KeyLength(static_cast<std::uint32_t>(i)));
    }
  };
  InParallel(static_cast<unsigned>(keys.size()), [&](unsigned part) {
    keys_of(part == 0 ? parsed_ : later[part - 1], keys[part]);
  });
  NumberedParts numbered = NumberAcrossParts(keys);
  std::vector<std::vector<std::uint32_t>>& place_of = numbered.numbers;
  keys.clear();
  place_ids_ = InternTable();

  std::uint64_t record_count = parsed_.records.size();
  for (std::size_t part = 0; part < later.size(); ++part) {
    ParsedLines& lines = later[part];
    const std::vector<std::uint32_t>& numbers = place_of[part + 1];
    for (const std::uint32_t i : numbered.firsts[part + 1]) {
      RawPlace place = lines.places[i];
      const std::uint64_t key_length =
          lines.KeyLength(static_cast<std::uint32_t>(i));
      const std::uint64_t offset = place.offset;
      place.offset = parsed_.names.size();
      parsed_.places.push_back(place);
      parsed_.names.append(lines.names, offset, key_length);
      if (parsed_.keeps_country) {
        parsed_.country_lengths.push_back(lines.country_lengths[i]);
      }
    }
    std::string().swap(lines.names);
    std::vector<RawPlace>().swap(lines.places);
    std::vector<std::uint32_t>().swap(lines.country_lengths);
    for (std::size_t i = 0; i < lines.locations.size(); ++i) {
      const std::uint32_t place = numbers[i];
      if (parsed_.locations.size() <= place) {
        parsed_.locations.resize(place + 1);
      }
      parsed_.locations[place].Add(lines.locations[i]);
    }
    std::vector<PlaceLocation>().swap(lines.locations);
    PendingRecords& pending = parsed_.pending.emplace_back();
    pending.odd_base = static_cast<std::uint32_t>(parsed_.odd_spans.size());
    const std::uint64_t odd_offset = parsed_.odd_ranges.size();
    parsed_.odd_ranges.append(lines.odd_ranges);
    LargeString().swap(lines.odd_ranges);
    for (const OddRange& span : lines.odd_spans) {
      parsed_.odd_spans.push_back({span.offset + odd_offset, span.length});
    }
    std::vector<OddRange>().swap(lines.odd_spans);
    record_count += lines.records.size() + lines.ipv6_records.size();
    pending.records = std::move(lines.records);
    pending.ipv6_records = std::move(lines.ipv6_records);
    pending.place_of = std::move(place_of[part + 1]);
    later_text_is_utf8_ =
        later_text_is_utf8_ && lines.code_page == CodePage::kUtf8;
  }
  CheckRecordCount(record_count);
}

void ParsedLines::JoinPending() {
  if (pending.empty()) return;
  for (PendingRecords& part : pending) {
    for (const RawIpv6Record& record : part.ipv6_records) {
      ipv6_records.push_back(part.Renumbered(record));
    }
    decltype(part.ipv6_records)().swap(part.ipv6_records);
  }
  std::vector<std::size_t> starts = {records.size()};
  for (const PendingRecords& part : pending) {
    starts.push_back(starts.back() + part.records.size());
  }
  // The records' pages are first written by the threads that copy them.
  records.resize(starts.back());
  RawRecord* const joined = records.data();
  InParallel(static_cast<unsigned>(pending.size()), [&](unsigned part) {
    PendingRecords& from = pending[part];
    RawRecord* to = joined + starts[part];
    for (const RawRecord& record : from.records)
      *to++ = from.Renumbered(record);
    decltype(from.records)().swap(from.records);
  });
  pending.clear();
}

void LineParser::CheckRecordCount(std::uint64_t count) const {
  count += earlier_records_;
  if (count > max_records_) {
    RaiseError(
        "The database has too many lines for its size: more than one in "
        "every " +
        std::to_string(kBytesPerRecord / 3) + " bytes");
  }
}

ParsedLines LineParser::Finish() {
  if (line_length_ > 0) EndLine();  // a last line without a line end
  place_ids_ = InternTable();
  parsed_.code_page = utf8_.IsValid() && later_text_is_utf8_
                          ? CodePage::kUtf8
                          : CodePage::kWindows1251;
  return std::move(parsed_);
}

void LineParser::AppendToField(std::string_view bytes) {
  line_length_ += bytes.size();
  // The names are checked for UTF-8 once for each place (InternPlace), the
  // other fields as they come: most of them ASCII, which is checked eight
  // bytes a step.
  if (field_ < 5 || field_ > 7) utf8_.Feed(bytes);
  switch (field_) {
    case 3: {
      // The range is kept with every blank removed. A range too long to pack
      // goes straight to the odd ranges, so that a huge one is copied once.
      const auto append_without_blanks = [&bytes](auto& target) {
        for (size_t blank; (blank = bytes.find(' ')) != bytes.npos;) {
          target.append(bytes.substr(0, blank));
          bytes.remove_prefix(blank + 1);
        }
        target.append(bytes);
      };
      if (range_is_odd_) {
        append_without_blanks(parsed_.odd_ranges);
        break;
      }
      append_without_blanks(range_);
      if (range_.size() > kMaxPackedLength) {
        range_is_odd_ = true;
        odd_start_ = parsed_.odd_ranges.size();
        parsed_.odd_ranges.append(range_);
        range_.clear();
      }
      break;
    }
    case 4:
      if (parsed_.keeps_country) {
        CheckedLength(country_.size() + bytes.size(), "country");
        country_.append(bytes);
      }
      break;
    case 8:
    case 9:
      if (parsed_.keeps_location) {
        std::string& field = field_ == 8 ? latitude_ : longitude_;
        CheckedLength(field.size() + bytes.size(), "latitude or longitude");
        field.append(bytes);
      }
      break;
    case 5:
    case 6:
    case 7:
      name_length_ = CheckedLength(name_length_ + bytes.size());
      place_.append(bytes);
      break;
    default:
      break;
  }
}

void LineParser::EndField() {
  utf8_.EndRun();
  if (field_ == 5 || field_ == 6) place_.push_back('\t');
  name_length_ = 0;
  if (field_ < 10) ++field_;
}

void LineParser::EndLine() {
  utf8_.EndRun();
  if (line_length_ > 0) {
    // A line that ends before field 7 has empty fields for the rest.
    const int tabs = std::clamp(field_ - 5, 0, 2);
    place_.append(static_cast<size_t>(2 - tabs), '\t');
    if (parsed_.keeps_country) place_.append("\t").append(country_);
    CheckRecordCount(parsed_.records.size() + parsed_.ipv6_records.size() + 1);
    RawRecord record;
    record.place = InternPlace(place_);
    AddLocation(record.place, latitude_, longitude_);
    const bool packed = !range_is_odd_ && PackRange(range_, record.range);
    if (!packed) {
      // A range that does not pack may be an IPv6 one, which is no record.
      const std::string_view text =
          range_is_odd_
              ? std::string_view(parsed_.odd_ranges).substr(odd_start_)
              : std::string_view(range_);
      if (const std::optional<Ipv6Range> ipv6 = ReadIpv6Range(text)) {
        if (range_is_odd_) parsed_.odd_ranges.resize(odd_start_);
        parsed_.ipv6_records.push_back({*ipv6, record.place});
        EndLineFields();
        return;
      }
    }
    if (!packed) {
      if (parsed_.odd_spans.size() >= UINT32_MAX) {
        RaiseError("The database has too many lines");
      }
      if (!range_is_odd_) {
        odd_start_ = parsed_.odd_ranges.size();
        parsed_.odd_ranges.append(range_);
      }
      record.SetOdd(static_cast<std::uint32_t>(parsed_.odd_spans.size()));
      parsed_.odd_spans.push_back(
          {odd_start_, parsed_.odd_ranges.size() - odd_start_});
    }
    PushRecord(record);
  }
  EndLineFields();
}

void LineParser::EndLineFields() {
  field_ = 1;
  line_length_ = 0;
  name_length_ = 0;
  place_.clear();
  country_.clear();
  latitude_.clear();
  longitude_.clear();
  range_.clear();
  range_is_odd_ = false;
}

size_t LineParser::ReadWholeLine(std::string_view text) {
  // Longer lines, and lines that end in a later piece, are read field by
  // field, which also checks their names' lengths.
  constexpr size_t kMaxWholeLine = size_t{1} << 16;
  LineFields fields;
  if (!FindLineFields(text, kMaxWholeLine, fields)) return 0;
  size_t used = fields.end + 1;
  if (text[fields.end] == '\r') {
    if (used == text.size()) return 0;  // an LF may follow in the next piece
    if (text[used] == '\n') ++used;
  }
  if (fields.end == 0) return used;  // an empty line
  // Lines with fields 5 to 7 whole, their names in one run of text, and
  // other fields in ASCII (which need no check for UTF-8).
  if (!fields.Has(7)) return 0;
  const size_t names_start = fields.StartOf(5);
  const size_t names_end = fields.EndOf(7);
  if (!fields.NonAsciiWithin(names_start, names_end)) return 0;
  const auto field = [&](int number) {
    return fields.Has(number)
               ? text.substr(fields.StartOf(number),
                             fields.EndOf(number) - fields.StartOf(number))
               : std::string_view();
  };
  // The range, blanks removed; one that does not pack is left to the
  // reading field by field.
  WholeLine& line = batch_[batch_size_];
  const std::string_view range = field(3);
  // An IPv6 range has a colon within its first five characters, where an
  // IPv4 one has a dot or digits.
  const std::size_t colon = range.substr(0, 6).find(':');
  line.is_ipv6 = colon != range.npos;
  if (line.is_ipv6) {
    const std::optional<Ipv6Range> ipv6 = ReadIpv6Range(range);
    if (!ipv6) return 0;
    line.ipv6 = *ipv6;
  } else if (!PackRangeWithoutBlanks(range, line.range)) {
    return 0;
  }
  line.key = text.substr(names_start, names_end - names_start);
  if (parsed_.keeps_country) {
    std::string& key = batch_keys_[batch_size_];
    key.assign(line.key).append("\t").append(field(4));
    line.key = key;
  }
  line.latitude = field(8);
  line.longitude = field(9);
  line.hashed = place_ids_.Hash(line.key);
  place_ids_.Prefetch(line.hashed);
  ++batch_size_;
  return used;
}

void LineParser::AddBatch() {
  const std::span<WholeLine> lines(batch_.data(), batch_size_);
  batch_size_ = 0;
  // The places' slots are on their way to the cache: look at them, and
  // fetch the texts that they point to, before the places are interned.
  for (WholeLine& line : lines) {
    line.candidate = place_ids_.Candidate(line.hashed);
    if (line.candidate != InternTable::kNoNumber) {
      __builtin_prefetch(&parsed_.places[line.candidate]);
    }
  }
  for (const WholeLine& line : lines) {
    if (line.candidate != InternTable::kNoNumber) {
      __builtin_prefetch(parsed_.names.data() +
                         parsed_.places[line.candidate].offset);
      if (line.candidate < parsed_.locations.size()) {
        __builtin_prefetch(&parsed_.locations[line.candidate]);
      }
    }
  }
  for (const WholeLine& line : lines) {
    CheckRecordCount(parsed_.records.size() + parsed_.ipv6_records.size() + 1);
    RawRecord record;
    record.range = line.range;
    record.place = InternPlace(line.key, line.hashed);
    AddLocation(record.place, line.latitude, line.longitude);
    if (line.is_ipv6) {
      parsed_.ipv6_records.push_back({line.ipv6, record.place});
    } else {
      PushRecord(record);
    }
  }
}

void LineParser::AddLocation(std::uint32_t place, std::string_view latitude,
                             std::string_view longitude) {
  if (!parsed_.keeps_location) return;
  if (parsed_.locations.size() <= place) parsed_.locations.resize(place + 1);
  parsed_.locations[place].Add(ReadDecimal(latitude), ReadDecimal(longitude));
}

void LineParser::PushRecord(const RawRecord& record) {
  parsed_.records.push_back(record);
  // Now and then, so that the parsers do not fight over the counts.
  constexpr std::size_t kPublishEvery = 4096;
  if (parsed_.records.size() % kPublishEvery == 0) {
    if (published_count_ != nullptr) {
      published_count_->store(parsed_.records.size(),
                              std::memory_order_relaxed);
    }
    std::uint64_t earlier = 0;
    for (const std::atomic<std::uint64_t>& count : earlier_counts_) {
      earlier += count.load(std::memory_order_relaxed);
    }
    earlier_records_ = earlier;
  }
}

std::uint32_t LineParser::InternPlace(std::string_view key) {
  return InternPlace(key, place_ids_.Hash(key));
}

std::uint32_t LineParser::InternPlace(std::string_view key,
                                      InternTable::Hashed hashed) {
  const auto text_of = [this](std::uint32_t id) {
    return std::string_view(parsed_.names)
        .substr(parsed_.places[id].offset, parsed_.KeyLength(id));
  };
  // Neighbouring lines often share their place.
  if (last_place_ != UINT32_MAX && text_of(last_place_) == key) {
    return last_place_;
  }
  const auto [id, added] = place_ids_.Intern(key, hashed, text_of);
  if (added) {
    Utf8Validator names;
    names.Feed(key);
    if (!names.IsValid()) utf8_.Reject();
    const size_t first_tab = key.find('\t');
    const size_t second_tab = key.find('\t', first_tab + 1);
    // The district ends at the country's tab, when the country is kept.
    const size_t district_end =
        parsed_.keeps_country ? key.find('\t', second_tab + 1) : key.size();
    parsed_.places.push_back(
        RawPlace{parsed_.names.size(), CheckedLength(first_tab),
                 CheckedLength(second_tab - first_tab - 1),
                 CheckedLength(district_end - second_tab - 1)});
    if (parsed_.keeps_country) {
      parsed_.country_lengths.push_back(
          static_cast<std::uint32_t>(key.size() - district_end - 1));
    }
    parsed_.names.append(key);
  }
  return last_place_ = id;
}

}  // namespace kavrel
