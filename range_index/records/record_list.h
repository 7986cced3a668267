// RecordList holds one record for each line of the database that is not
// empty: the line's district, region, city and range, in the record order of
// record_order.h. It owns all the bytes it hands out as string_views, and
// keeps them in one heap block of its own that a move hands on whole: the
// views (and the spans, category lists and range lists made from it) stay
// valid when the list is moved, and live until the list that holds the
// block is destroyed or assigned anew. It also indexes, for each district,
// region and city, the runs of consecutive records that carry it, so that
// selecting them needs no walk over all records. Records are sorted by
// district, region and city first, so a value's records mostly form one run,
// and the index is far smaller than the records.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "range_index/addresses/address_range.h"
#include "range_index/addresses/packed_range.h"
#include "range_index/base/huge_page_allocator.h"
#include "range_index/records/ipv6_records.h"
#include "range_index/records/line_parser.h"
#include "range_index/text/code_page.h"
#include "range_index/text/collator.h"

namespace kavrel {

// The parts of a record, numbered as in its text district:region:city:range.
enum class Segment { kDistrict = 1, kRegion = 2, kCity = 3 };

// Consecutive records, by the position of the first and their number.
struct RecordRun {
  std::uint32_t start;
  std::uint32_t length;
};

// One record: its names as views into its RecordList, and its range.
struct RecordView {
  std::string_view district;
  std::string_view region;
  std::string_view city;
  std::string range;  // field 3 of the line, blanks removed
};

// Room for a range text that RecordList::RangeOf unpacks.
using RangeBuffer = std::array<char, kMaxPackedLength>;

class RecordList {
 public:
  // An empty list.
  RecordList();
  // Sorts and indexes parsed lines.
  RecordList(ParsedLines lines, const Collator& collator);

  // A move hands on the records' block; the views into it stay valid. The
  // list moved from is empty.
  RecordList(RecordList&&) noexcept;
  RecordList& operator=(RecordList&&) noexcept;
  ~RecordList();

  std::size_t size() const {
    return contents_ != nullptr ? contents_->lines.records.size() : 0;
  }
  bool empty() const { return size() == 0; }

  // The record at `index`, which must be below size().
  RecordView operator[](std::size_t index) const {
    return contents_->View(index);
  }

  // The record's text: district ":" region ":" city ":" range.
  std::string Text(std::size_t index) const;

  // The range text of the record at `index`, which must be below size(): a
  // view into `buffer` or into the list, valid while both are.
  std::string_view RangeOf(std::size_t index, RangeBuffer& buffer) const {
    return contents_->RangeOf(index, buffer);
  }

  // The packed range of the record at `index`, or nullptr when its text
  // does not pack.
  const PackedRange* PackedRangeOf(std::size_t index) const {
    return contents_->PackedRangeOf(index);
  }

  // The addresses of the range of the record at `index`, read as
  // ReadAddressRange reads its text (well-formed packed ranges on a fast
  // path); nullopt, with the message in `why` when given, for a text that
  // is no range.
  std::optional<AddressRange> AddressRangeOf(std::size_t index,
                                             RangeBuffer& buffer,
                                             std::string* why = nullptr) const {
    return contents_->AddressRangeOf(index, buffer, why);
  }

  // Calls visit(index, range) for each record from `begin` up to `end` (at
  // most size()) whose range AddressRangeOf reads, with what it reads, in
  // order: for reading many ranges at once.
  template <typename Visit>
  void ForEachAddressRange(std::size_t begin, std::size_t end,
                           Visit visit) const {
    if (begin >= end) return;
    const Contents& contents = *contents_;
    const RawRecord* const records = contents.lines.records.data();
    RangeBuffer buffer;
    for (std::size_t index = begin; index < end; ++index) {
      std::optional<AddressRange> range;
      if (records[index].packed()) {
        range = ReadWellFormedPackedRange(records[index].range);
      }
      if (!range) range = contents.AddressRangeOf(index, buffer, nullptr);
      if (range) visit(index, *range);
    }
  }

  // The number of the place of the record at `index`, below place_count():
  // records share one when their names are equal byte for byte, and their
  // countries too when kept.
  std::uint32_t PlaceOf(std::size_t index) const {
    return contents_->lines.records[index].place;
  }
  std::size_t place_count() const {
    return contents_ != nullptr ? contents_->lines.places.size() : 0;
  }

  // Field 4 of the line of the record at `index`, its country: empty when
  // the list was built without it (CountryField).
  std::string_view CountryOf(std::size_t index) const {
    const ParsedLines& lines = contents_->lines;
    return lines.CountryOf(lines.records[index].place);
  }
  // The same of place number `place`, below place_count().
  std::string_view CountryOfPlace(std::uint32_t place) const {
    return contents_->lines.CountryOf(place);
  }

  // The names of place number `place`, below place_count().
  PlaceNames NamesOfPlace(std::uint32_t place) const {
    return contents_->lines.NamesOf(place);
  }

  // The location of the place of the record at `index`, from fields 8 and
  // 9 of its lines (see PlaceLocation); nullopt when they give none, or
  // when the list was built without them (CountryField::kKeptWithLocation).
  std::optional<Location> LocationOf(std::size_t index) const {
    return LocationOfPlace(contents_->lines.records[index].place);
  }
  // The same of place number `place`, below place_count().
  std::optional<Location> LocationOfPlace(std::uint32_t place) const {
    const ParsedLines& lines = contents_->lines;
    if (!lines.keeps_location || place >= lines.locations.size()) {
      return std::nullopt;
    }
    return lines.locations[place].Mean();
  }

  // The code page in which the file's texts are to be decoded.
  CodePage code_page() const {
    return contents_ != nullptr ? contents_->lines.code_page : CodePage::kUtf8;
  }

  // The distinct values of `segment`, each once, in the order of their
  // bytes.
  const std::vector<std::string_view>& Values(Segment segment) const;

  // The index in Values(segment) of the `segment` of place `place`, which
  // must be below place_count().
  std::uint32_t ValueOfPlace(Segment segment, std::uint32_t place) const {
    return contents_->IndexOf(segment).value_of_place[place];
  }

  // The runs, ascending, of the records whose `segment` is exactly (byte for
  // byte) `value`; empty when no record has it. The span lives as long as
  // the records' block.
  std::span<const RecordRun> RunsOf(Segment segment,
                                    std::string_view value) const;

  // The index in Values(segment) of `value`, or nullopt when no place has
  // it.
  std::optional<std::uint32_t> ValueIndex(Segment segment,
                                          std::string_view value) const;

  // The lines whose range is an IPv6 range, which are no records of this
  // list: their places are among its places, and listed in Values.
  const Ipv6Records& ipv6() const;

 private:
  friend class RangeList;

  struct SegmentIndex {
    std::vector<std::string_view> values;  // by their bytes; index = id
    std::vector<std::uint32_t> value_of_place;
    std::vector<std::uint32_t> starts;  // per value, into runs
    std::vector<RecordRun> runs;        // grouped by value, ascending
  };

  // Everything the list owns, in one block that never moves.
  struct Contents {
    // The records keep their ranges packed: a million records then touch
    // far less fresh memory, which is what loading them costs most.
    ParsedLines lines;
    Ipv6Records ipv6;
    SegmentIndex districts;
    SegmentIndex regions;
    SegmentIndex cities;

    const SegmentIndex& IndexOf(Segment segment) const;
    RecordView View(std::size_t index) const;
    std::string_view RangeOf(std::size_t index, RangeBuffer& buffer) const;
    const PackedRange* PackedRangeOf(std::size_t index) const {
      const RawRecord& record = lines.records[index];
      return record.packed() ? &record.range : nullptr;
    }
    std::optional<AddressRange> AddressRangeOf(std::size_t index,
                                               RangeBuffer& buffer,
                                               std::string* why) const {
      if (const PackedRange* packed = PackedRangeOf(index)) {
        if (auto range = ReadWellFormedPackedRange(*packed)) return range;
      }
      return ReadAddressRange(RangeOf(index, buffer), lines.code_page, why);
    }
  };

  // Numbers the values of `segment` in `index`: its values and
  // value_of_place.
  void NumberValues(Segment segment, SegmentIndex& index);
  // Finds the runs of each of `indexes`, numbered, in one pass over the
  // sorted records in `parts` at once.
  void BuildRuns(const std::array<SegmentIndex*, 3>& indexes, unsigned parts);

  std::unique_ptr<Contents> contents_;  // null in an empty or moved-from list
};

// Reads the database file at `path` (by default the one in the current
// directory) and builds its record list, sorted with `collator`, keeping
// field 4 when `country` says so. Throws Error
// when the file cannot be opened or read, or when it does not fit in memory.
RecordList LoadRecordList(const std::filesystem::path& path,
                          const Collator& collator,
                          CountryField country = CountryField::kDropped);

// Builds the record list of a database already in memory.
RecordList ParseRecordList(std::string_view bytes, const Collator& collator,
                           CountryField country = CountryField::kDropped);

}  // namespace kavrel
