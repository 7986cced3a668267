// LineParser turns the bytes of a database into raw records, one for each
// line that is not empty, as the bytes arrive in pieces of any size.
//
// Lines end at CR, LF or CRLF; the text ends at the first zero byte; a line
// end at the very end starts no further line. A line's fields are separated
// by tabs. Of each line it keeps field 3, the range, with every blank
// removed, and fields 5, 6 and 7, the city, region and district, which it
// interns as one place: lines of the same place share one entry. A field
// that a line lacks is empty. Fields 1, 2 and 8 on are dropped, and so is
// field 4, the country, unless the parser is asked to keep it: it is then
// part of the place, so that lines of the same names and different
// countries are two places.
//
// A city, region or district may be at most kMaxNameLength bytes long: no
// real name comes near it, and sorting a longer one would take memory many
// times its size.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "range_index/addresses/ipv6_address.h"
#include "range_index/addresses/packed_range.h"
#include "range_index/base/huge_page_allocator.h"
#include "range_index/base/intern_table.h"
#include "range_index/records/place_location.h"
#include "range_index/text/code_page.h"

namespace kavrel {

// The range of a record whose text does not pack.
struct OddRange {
  std::uint64_t offset;  // in ParsedLines::odd_ranges
  std::uint64_t length;
};

// One line: its place and its range, packed or, when it does not pack, by
// its index in ParsedLines::odd_spans. Twenty bytes: a range that does not
// pack takes the room of the packed text, as a value no text packs to (an
// empty first half and a second that is not).
struct RawRecord {
  PackedRange range;
  std::uint32_t place;

  // Whether the range is packed in `range`.
  bool packed() const { return range.high != 0 || range.low == 0; }
  // The index in ParsedLines::odd_spans of a range that does not pack.
  std::uint32_t odd() const {
    return static_cast<std::uint32_t>(range.low - 1);
  }
  void SetOdd(std::uint32_t index) {
    range.high = 0;
    range.low = std::uint64_t{index} + 1;
  }
};
static_assert(sizeof(RawRecord) == 20);

inline constexpr std::size_t kMaxNameLength = std::size_t{1} << 20;

// The most records (IPv6 lines counted with them) that LineParser takes
// from a text of `text_size` bytes; one more raises its Error.
std::uint64_t MaxRecordsOfText(std::uint64_t text_size);

// The city, region and district of a place, each by offset and length in
// ParsedLines::names. Sixteen bytes: a file of distinct places holds a
// million of them.
struct RawPlace {
  static constexpr int kLengthBits = 21;
  static_assert(kMaxNameLength < (std::uint64_t{1} << kLengthBits));
  std::uint64_t offset;  // of "city\tregion\tdistrict"
  std::uint64_t city_length : kLengthBits;
  std::uint64_t region_length : kLengthBits;
  std::uint64_t district_length : kLengthBits;

  std::uint64_t text_length() const {
    return city_length + region_length + district_length + 2;
  }
};
static_assert(sizeof(RawPlace) == 16);

// The names of a place, as views into ParsedLines::names.
struct PlaceNames {
  std::string_view district;
  std::string_view region;
  std::string_view city;
};

// An IPv6 range of a line, or of a network of another source, and its
// place (see Ipv6Records).
struct RawIpv6Record {
  Ipv6Range range;
  std::uint32_t place;
};

// The records of a later part of a text, parsed by a parser of its own and
// not yet joined to those of the parts before (LineParser::Append): as that
// parser numbered their places and odd ranges, with how the whole text
// numbers them.
struct PendingRecords {
  UnfilledLargeVector<RawRecord> records;
  UnfilledLargeVector<RawIpv6Record> ipv6_records;
  std::vector<std::uint32_t> place_of;  // by the part's own place number
  std::uint32_t odd_base = 0;           // the whole text's odd span of its 0

  // `record` as the whole text numbers it.
  RawIpv6Record Renumbered(RawIpv6Record record) const {
    record.place = place_of[record.place];
    return record;
  }
  RawRecord Renumbered(RawRecord record) const {
    record.place = place_of[record.place];
    if (!record.packed()) record.SetOdd(record.odd() + odd_base);
    return record;
  }
};

// Whether a parser keeps field 4, the country, which the records do not
// show but exports of the whole database do; and with it the location of
// each place, from fields 8 and 9 of its lines (see PlaceLocation).
enum class CountryField { kDropped, kKept, kKeptWithLocation };

struct ParsedLines {
  std::string names;  // the places' texts, one after another
  std::vector<RawPlace> places;
  // In file order: these, then those of each of `pending` in turn, until
  // JoinPending joins them here.
  UnfilledLargeVector<RawRecord> records;
  std::vector<PendingRecords> pending;
  LargeString odd_ranges;  // the texts of ranges that do not pack
  std::vector<OddRange> odd_spans;
  CodePage code_page = CodePage::kUtf8;
  // When field 4 is kept: the length of each place's country, which
  // follows its district and a tab in `names`.
  bool keeps_country = false;
  std::vector<std::uint32_t> country_lengths;
  // When fields 8 and 9 are kept: the location of each place, gathered from
  // its lines (see PlaceLocation). They are no part of the place.
  bool keeps_location = false;
  std::vector<PlaceLocation> locations;
  // The lines whose range is an IPv6 range ("2001:db8:: - 2001:db8::ff"),
  // which are no records, in file order: these, then those of each of
  // `pending` in turn, until JoinPending joins them here.
  UnfilledLargeVector<RawIpv6Record> ipv6_records;

  // The number of records, joined or pending.
  std::size_t record_count() const {
    std::size_t count = records.size();
    for (const PendingRecords& part : pending) count += part.records.size();
    return count;
  }

  // Joins the pending records to `records`, copied on several threads, and
  // empties `pending`.
  void JoinPending();

  // The country of place number `place`: empty when field 4 was dropped.
  std::string_view CountryOf(std::uint32_t place) const {
    if (!keeps_country) return {};
    const RawPlace& raw = places[place];
    return std::string_view(names).substr(raw.offset + raw.text_length() + 1,
                                          country_lengths[place]);
  }

  // The length of the text that makes place number `place` one: its names,
  // and its country when kept.
  std::uint64_t KeyLength(std::uint32_t place) const {
    return places[place].text_length() +
           (keeps_country ? 1 + country_lengths[place] : 0);
  }

  // The names of place number `place`.
  PlaceNames NamesOf(std::uint32_t place) const {
    const RawPlace& raw = places[place];
    const std::string_view text(names.data() + raw.offset, raw.text_length());
    return {text.substr(raw.city_length + raw.region_length + 2),
            text.substr(raw.city_length + 1, raw.region_length),
            text.substr(0, raw.city_length)};
  }

  // The range text of a record that does not pack.
  std::string_view OddText(const RawRecord& record) const {
    const OddRange& span = odd_spans[record.odd()];
    return std::string_view(odd_ranges).substr(span.offset, span.length);
  }
};

class LineParser {
 public:
  // `size_hint`: the expected number of bytes, used to size buffers once.
  // `text_size`: the size of the whole text, of which this parser may read
  // a part (by default size_hint). `country`: whether field 4 is kept. It
  // bounds the memory of the records of
  // the whole text: a text of mostly tiny lines (such as millions of tabs
  // alone) that would need more than three times its size, and more than
  // 256 MiB, raises an Error.
  explicit LineParser(std::uint64_t size_hint = 0, std::uint64_t text_size = 0,
                      CountryField country = CountryField::kDropped);
  ~LineParser();
  LineParser(const LineParser&) = delete;
  LineParser& operator=(const LineParser&) = delete;

  // Parses the next piece of the text. Returns false once the text has ended
  // at a zero byte; later pieces are then ignored. Throws Error for a name
  // or a kept country longer than kMaxNameLength.
  bool Feed(std::string_view piece);

  // Adds what other parsers made of the texts that follow this parser's
  // text, in their order, each of which but the last must end with a line
  // end, as this text must; all keep field 4 alike. Nothing is added once
  // this text has ended at a zero byte. The places are numbered on several
  // threads; the records are left pending (ParsedLines::pending). The parser
  // takes no text after it, only Finish. Throws Error when the records of all
  // texts together are too many.
  void Append(std::vector<ParsedLines> later);

  // When parsers read a text's parts at once: the parser of each part
  // publishes its number of records to `count` now and then, and the parser
  // of a later part counts those of the parts before its own against the
  // bound with its own, so that it stops early when the whole text is over
  // it. The counts must outlive the parsers.
  void PublishRecordCountTo(std::atomic<std::uint64_t>& count) {
    published_count_ = &count;
  }
  void CountEarlierRecords(std::span<const std::atomic<std::uint64_t>> counts) {
    earlier_counts_ = counts;
  }

  // Ends the text and hands over what was parsed. The parser is spent.
  ParsedLines Finish();

 private:
  void AppendToField(std::string_view bytes);
  void EndField();
  void EndLine();
  // Makes ready for the next line's fields.
  void EndLineFields();
  // A line read whole, waiting in a batch for its place to be interned.
  struct WholeLine {
    std::string_view key;  // see InternPlace
    std::string_view latitude;
    std::string_view longitude;
    PackedRange range;
    InternTable::Hashed hashed;
    std::uint32_t candidate;
    bool is_ipv6;  // the range is `ipv6`, not `range`
    Ipv6Range ipv6;
  };
  static constexpr std::size_t kBatchSize = 32;

  // Reads the line at the start of `text` when it lies there whole and
  // needs none of the field-by-field reading's care, into the batch:
  // returns the bytes read, its line end included, or 0 to leave it to
  // that reading.
  size_t ReadWholeLine(std::string_view text);
  // Makes the records of the lines in the batch, and empties it.
  void AddBatch();
  // Gathers fields 8 and 9 of a line into the location of its place, when
  // they are kept.
  void AddLocation(std::uint32_t place, std::string_view latitude,
                   std::string_view longitude);
  void PushRecord(const RawRecord& record);
  // The number of the place of `key`: "city\tregion\tdistrict", followed by
  // "\tcountry" when the country is kept.
  std::uint32_t InternPlace(std::string_view key);
  std::uint32_t InternPlace(std::string_view key, InternTable::Hashed hashed);
  // Raises an Error when `count` records would take too much memory.
  void CheckRecordCount(std::uint64_t count) const;

  ParsedLines parsed_;
  std::uint64_t max_records_;
  std::atomic<std::uint64_t>* published_count_ = nullptr;
  std::span<const std::atomic<std::uint64_t>> earlier_counts_;
  // The records of the earlier parts when last counted.
  std::uint64_t earlier_records_ = 0;
  Utf8Validator utf8_;
  bool later_text_is_utf8_ = true;
  bool ended_ = false;
  bool after_cr_ = false;  // the previous piece ended with CR
  int field_ = 1;          // the field being read, from 1; 10 for any after 9
  std::uint64_t line_length_ = 0;
  std::string range_;  // field 3 of the line being read, blanks removed
  // Whether field 3 is too long to pack and goes to odd_ranges directly,
  // from odd_start_ on.
  bool range_is_odd_ = false;
  std::uint64_t odd_start_ = 0;
  std::size_t name_length_ = 0;  // of the name being read
  std::string place_;     // fields 5 to 7 of the line being read, tab-separated
  std::string country_;   // field 4 of the line being read, when kept
  std::string latitude_;  // field 8, when kept
  std::string longitude_;  // field 9, when kept
  std::uint32_t last_place_ = UINT32_MAX;
  InternTable place_ids_;
  std::array<WholeLine, kBatchSize> batch_;
  std::size_t batch_size_ = 0;
  // The keys of the lines in the batch, when they hold the country.
  std::array<std::string, kBatchSize> batch_keys_;
};

}  // namespace kavrel
