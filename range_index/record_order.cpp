#include "range_index/record_order.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "range_index/huge_page_allocator.h"
#include "range_index/sort_key_arena.h"
#include "range_index/two_threads.h"

namespace kavrel {
namespace {

// Whether packed ranges compare as the collator compares their texts: each
// packable character must have one non-ignorable weight of its own, form no
// contraction with another, and collate in the order of its code.
bool PackedOrderIsCollationOrder(const Collator& collator) {
  const std::u16string characters(kPackableCharacters.begin(),
                                  kPackableCharacters.end());
  for (size_t i = 0; i < characters.size(); ++i) {
    const std::u16string_view c(&characters[i], 1);
    const auto elements = collator.Elements(c);
    if (elements.size() != 1 || (elements[0] >> 16) == 0 ||
        collator.Compare(c, u"") == 0) {
      return false;
    }
    for (char16_t d : characters) {
      const char16_t pair[] = {characters[i], d};
      if (collator.Elements(std::u16string_view(pair, 2)).size() != 2) {
        return false;
      }
    }
    if (i > 0) {
      const std::u16string_view before(&characters[i - 1], 1);
      if (collator.Compare(before, c) >= 0 ||
          collator.PrimarySortKey(before) == collator.PrimarySortKey(c)) {
        return false;
      }
    }
  }
  return true;
}

std::string RangeBytes(const ParsedLines& lines, const RawRecord& record) {
  if (record.odd != RawRecord::kPacked) {
    return std::string(lines.OddText(record));
  }
  std::string text(PackedLength(record.range), '\0');
  UnpackRange(record.range, text.data());
  return text;
}

std::string RecordBytes(const ParsedLines& lines, const RawRecord& record) {
  return PlacePrefix(lines, record.place) + RangeBytes(lines, record);
}

// A record's text longer than this (a range of thousands of digits) is
// compared a character at a time rather than by a collation key, which
// would take several times its size.
constexpr size_t kLongText = 4096;

// The collation key of a record's text, or nothing for a long text.
std::string KeyOf(const ParsedLines& lines, const Collator& collator,
                  const RawRecord& record) {
  const std::string bytes = RecordBytes(lines, record);
  if (bytes.size() > kLongText) return {};
  return collator.SortKey(DecodeToUtf16(bytes, lines.code_page));
}

// Negative, zero or positive as record `a` goes before, with or after `b`
// in the record order: by collation, then by bytes. Their keys are from
// KeyOf (a key is never empty; a long text has none).
int CompareRecords(const ParsedLines& lines, const Collator& collator,
                   const RawRecord& a, const std::string& a_key,
                   const RawRecord& b, const std::string& b_key) {
  if (!a_key.empty() && !b_key.empty()) {
    if (const int c = a_key.compare(b_key)) return c;
    return RecordBytes(lines, a).compare(RecordBytes(lines, b));
  }
  const std::string a_bytes = RecordBytes(lines, a);
  const std::string b_bytes = RecordBytes(lines, b);
  if (const int c =
          collator.CompareEncoded(a_bytes, b_bytes, lines.code_page)) {
    return c;
  }
  return a_bytes.compare(b_bytes);
}

// Sorts records by the collation of their whole texts, ties by bytes.
void SortByCollationKeys(const ParsedLines& lines, const Collator& collator,
                         RawRecord* begin, RawRecord* end) {
  const size_t count = static_cast<size_t>(end - begin);
  std::vector<std::string> keys(count);
  for (size_t i = 0; i < count; ++i) keys[i] = KeyOf(lines, collator, begin[i]);
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return CompareRecords(lines, collator, begin[a], keys[a], begin[b],
                          keys[b]) < 0;
  });
  std::vector<RawRecord> sorted(count);
  for (size_t i = 0; i < count; ++i) sorted[i] = begin[order[i]];
  std::copy(sorted.begin(), sorted.end(), begin);
}

// Whether inserting `few` records one by one into `many` by binary search
// takes fewer collation keys than sorting all of them by their keys.
bool FewEnoughToInsert(size_t few, size_t many) {
  size_t probes = 1;
  for (size_t n = many; n > 0; n >>= 1) ++probes;
  return few * probes < few + many;
}

// Sorts [begin, end), whose parts [begin, middle) and [middle, end) are each
// in record order, when the second part is the shorter by far: each of its
// records finds its place by binary search, so that only the records it is
// compared with get collation keys.
void InsertFew(const ParsedLines& lines, const Collator& collator,
               RawRecord* begin, RawRecord* middle, RawRecord* end) {
  const std::vector<RawRecord> few(middle, end);
  std::vector<RawRecord*> place_of(few.size());
  RawRecord* from = begin;
  for (size_t i = 0; i < few.size(); ++i) {
    const std::string key = KeyOf(lines, collator, few[i]);
    from = std::partition_point(from, middle, [&](const RawRecord& record) {
      return CompareRecords(lines, collator, record,
                            KeyOf(lines, collator, record), few[i], key) < 0;
    });
    place_of[i] = from;
  }
  // From the back, each record moves once.
  RawRecord* out = end;
  RawRecord* in = middle;
  for (size_t i = few.size(); i-- > 0;) {
    while (in > place_of[i]) *--out = *--in;
    *--out = few[i];
  }
}

// Sorts [begin, end), whose parts [begin, middle) and [middle, end) are each
// in record order.
void MergeInRecordOrder(const ParsedLines& lines, const Collator& collator,
                        RawRecord* begin, RawRecord* middle, RawRecord* end) {
  if (middle == end || middle == begin) return;
  if (FewEnoughToInsert(static_cast<size_t>(end - middle),
                        static_cast<size_t>(middle - begin))) {
    InsertFew(lines, collator, begin, middle, end);
  } else {
    SortByCollationKeys(lines, collator, begin, end);
  }
}

// Lists of this many records and more are distributed out of place, on two
// threads, through a second array of records, which then serves the sorts
// as scratch. Smaller ones are distributed in place: a list of many places
// and few records a place, such as one of distinct cities, keeps within its
// memory budget.
constexpr size_t kOutOfPlaceFrom = size_t{1} << 18;
// Parts of at most this many records are sorted by comparison.
constexpr size_t kComparisonSortMax = 64;

// Byte `index` of a packed range, two characters, from the first.
unsigned PackedByte(const PackedRange& range, int index) {
  const std::uint64_t word = index < 8 ? range.high : range.low;
  return static_cast<unsigned>(word >> (56 - 8 * (index % 8))) & 0xFFu;
}

// Sorts [begin, end) by packed range from byte `index` on, all records
// sharing the bytes before it: a radix sort by one byte a pass, from the
// first, through `scratch`, room for as many records. Parts of a few
// records are left to a comparison sort.
void SortPackedFrom(RawRecord* begin, RawRecord* end, RawRecord* scratch,
                    int index) {
  const auto count = static_cast<size_t>(end - begin);
  if (count <= kComparisonSortMax || index == 16) {
    std::sort(begin, end, [](const RawRecord& a, const RawRecord& b) {
      return a.range < b.range;
    });
    return;
  }
  std::array<std::uint32_t, 257> starts{};
  for (const RawRecord* r = begin; r != end; ++r) {
    ++starts[PackedByte(r->range, index) + 1];
  }
  if (std::find(starts.begin(), starts.end(), count) != starts.end()) {
    // All records share this byte too.
    SortPackedFrom(begin, end, scratch, index + 1);
    return;
  }
  std::partial_sum(starts.begin(), starts.end(), starts.begin());
  std::array<std::uint32_t, 256> next;
  std::copy(starts.begin(), starts.end() - 1, next.begin());
  for (const RawRecord* r = begin; r != end; ++r) {
    scratch[next[PackedByte(r->range, index)]++] = *r;
  }
  std::copy(scratch, scratch + count, begin);
  for (size_t byte = 0; byte < 256; ++byte) {
    if (starts[byte + 1] - starts[byte] > 1) {
      SortPackedFrom(begin + starts[byte], begin + starts[byte + 1],
                     scratch + starts[byte], index + 1);
    }
  }
}

// Sorts the records of one place, all of whose ranges are packed, through
// `scratch`, room for as many records. Records with equal packed ranges are
// equal records, so their order is moot.
void SortPacked(RawRecord* begin, RawRecord* end, RawRecord* scratch) {
  SortPackedFrom(begin, end, scratch, 0);
}

// Sorts records of which those of `main_place` with packed ranges are most:
// these as numbers (through `scratch`, room for as many records), the
// others by their collation keys, then merged.
void SortMostlyPacked(const ParsedLines& lines, const Collator& collator,
                      std::uint32_t main_place, RawRecord* begin,
                      RawRecord* end, RawRecord* scratch) {
  RawRecord* const others =
      std::partition(begin, end, [main_place](const RawRecord& r) {
        return r.place == main_place && r.odd == RawRecord::kPacked;
      });
  SortPacked(begin, others, scratch);
  SortByCollationKeys(lines, collator, others, end);
  MergeInRecordOrder(lines, collator, begin, others, end);
}

struct Bucket {
  size_t begin;
  size_t end;
  // One place's records whose ranges all pack sort as numbers. Records of
  // several places (that differ in case or accents alone), or with ranges
  // that do not pack, sort mostly so: those of the place with the most
  // records. Without a packed order, all sort by collation keys.
  enum class Kind { kPacked, kMostlyPacked, kKeyed } kind;
  std::uint32_t main_place = 0;
};

}  // namespace

std::string PlacePrefix(const ParsedLines& lines, std::uint32_t place) {
  const PlaceNames names = lines.NamesOf(place);
  std::string prefix;
  prefix.reserve(names.district.size() + names.region.size() +
                 names.city.size() + 3);
  prefix.append(names.district).append(":");
  prefix.append(names.region).append(":");
  prefix.append(names.city).append(":");
  return prefix;
}

namespace {

// The places grouped into classes of equal base letters, numbered in
// collation order. Places whose names hold a colon's weight cannot take part
// (their prefixes do not end where the base letters say) and form one last
// class of their own, whose records are placed one by one.
struct PlaceClasses {
  std::vector<std::uint32_t> class_of;   // by place
  std::vector<std::uint32_t> places_in;  // by class
  bool has_colon_class = false;          // the last class is theirs
};

// A place's records stand together in the order of its base letters when
// its prefix holds exactly three elements of the colon's weight: two such
// prefixes either differ in their base letters or have the same ones. When
// the collator ignores the colon, or gives it several elements, no place
// can decide and all records form one class.
PlaceClasses ClassifyPlaces(const ParsedLines& lines,
                            const Collator& collator) {
  const size_t place_count = lines.places.size();
  PlaceClasses classes;
  classes.class_of.assign(place_count, 0);
  const auto colon = collator.Elements(u":");
  if (colon.size() != 1 || collator.Compare(u":", u"") == 0) {
    classes.places_in.push_back(static_cast<std::uint32_t>(place_count));
    return classes;
  }

  SortKeyArena primary_keys(collator, SortKeyArena::Strength::kPrimary,
                            place_count);
  std::vector<std::uint32_t> by_key;
  by_key.reserve(place_count);
  std::vector<std::uint32_t> colon_places;
  for (std::uint32_t place = 0; place < place_count; ++place) {
    const std::u16string prefix =
        DecodeToUtf16(PlacePrefix(lines, place), lines.code_page);
    primary_keys.Append(prefix);
    const auto elements = collator.Elements(prefix);
    const auto colons = std::count_if(
        elements.begin(), elements.end(), [&](std::uint32_t element) {
          return (element >> 16) == (colon[0] >> 16);
        });
    (colons == 3 ? by_key : colon_places).push_back(place);
  }
  std::sort(by_key.begin(), by_key.end(),
            [&](std::uint32_t a, std::uint32_t b) {
              return primary_keys[a] < primary_keys[b];
            });
  for (size_t i = 0; i < by_key.size(); ++i) {
    if (i == 0 || primary_keys[by_key[i]] != primary_keys[by_key[i - 1]]) {
      classes.places_in.push_back(0);
    }
    classes.class_of[by_key[i]] =
        static_cast<std::uint32_t>(classes.places_in.size() - 1);
    ++classes.places_in.back();
  }
  if (!colon_places.empty()) {
    for (std::uint32_t place : colon_places) {
      classes.class_of[place] =
          static_cast<std::uint32_t>(classes.places_in.size());
    }
    classes.places_in.push_back(
        static_cast<std::uint32_t>(colon_places.size()));
    classes.has_colon_class = true;
  }
  return classes;
}

// Room for the records of a list, whose pages are first touched by the
// threads that write it.
class RecordRoom {
 public:
  explicit RecordRoom(size_t count)
      : bytes_(std::max<size_t>(count, 1) * sizeof(RawRecord)),
        records_(static_cast<RawRecord*>(AllocateLarge(bytes_))) {}
  ~RecordRoom() { FreeLarge(records_, bytes_); }
  RecordRoom(const RecordRoom&) = delete;
  RecordRoom& operator=(const RecordRoom&) = delete;

  RawRecord* data() const { return records_; }

 private:
  size_t bytes_;
  RawRecord* records_;
};

// Where each class starts, and the end, for records counted by class in
// `counts`.
std::vector<size_t> ClassStarts(const std::vector<size_t>& counts) {
  std::vector<size_t> class_start(counts.size() + 1, 0);
  std::partial_sum(counts.begin(), counts.end(), class_start.begin() + 1);
  return class_start;
}

// Moves each record into the span of its class, in place: each swap puts
// one record into its class for good. Returns where each class starts, and
// the end.
std::vector<size_t> DistributeInPlace(ParsedLines& lines,
                                      const PlaceClasses& classes) {
  std::vector<size_t> counts(classes.places_in.size(), 0);
  for (const RawRecord& record : lines.records) {
    ++counts[classes.class_of[record.place]];
  }
  const std::vector<size_t> class_start = ClassStarts(counts);
  std::vector<size_t> next(class_start.begin(), class_start.end() - 1);
  RawRecord* records = lines.records.data();
  for (size_t c = 0; c < counts.size(); ++c) {
    while (next[c] < class_start[c + 1]) {
      const std::uint32_t target = classes.class_of[records[next[c]].place];
      if (target == c) {
        ++next[c];
      } else {
        std::swap(records[next[c]], records[next[target]++]);
      }
    }
  }
  return class_start;
}

// Moves each record into the span of its class, keeping their order within
// it. Each of two threads counts half of the records by class and copies
// them into `room`, room for as many records, at its own places in each
// class's span; then each copies half of `room` back. Returns where each
// class starts, and the end.
std::vector<size_t> DistributeThroughRoom(ParsedLines& lines,
                                          const PlaceClasses& classes,
                                          RawRecord* room) {
  const size_t class_count = classes.places_in.size();
  const size_t count = lines.records.size();
  RawRecord* const records = lines.records.data();
  const std::array<size_t, 3> halves = {0, count / 2, count};
  std::array<std::vector<size_t>, 2> next;
  InTwoThreads([&](int half) {
    std::vector<size_t>& counts = next[half];
    counts.assign(class_count, 0);
    for (size_t i = halves[half]; i < halves[half + 1]; ++i) {
      ++counts[classes.class_of[records[i].place]];
    }
  });
  std::vector<size_t> counts(class_count);
  for (size_t c = 0; c < class_count; ++c) counts[c] = next[0][c] + next[1][c];
  const std::vector<size_t> class_start = ClassStarts(counts);
  for (size_t c = 0; c < class_count; ++c) {
    next[1][c] = class_start[c] + next[0][c];
    next[0][c] = class_start[c];
  }
  InTwoThreads([&](int half) {
    std::vector<size_t>& to = next[half];
    for (size_t i = halves[half]; i < halves[half + 1]; ++i) {
      room[to[classes.class_of[records[i].place]]++] = records[i];
    }
  });
  InTwoThreads([&](int half) {
    std::copy(room + halves[half], room + halves[half + 1],
              records + halves[half]);
  });
  return class_start;
}

// Room for sorting the records of a bucket: the list's own room when the
// records were distributed through one, else a thread's own, grown to its
// largest bucket.
class SortScratch {
 public:
  // `list_room`: room for as many records as the list has, or null.
  explicit SortScratch(RawRecord* list_room) : list_room_(list_room) {}

  // Room for the `count` records from `begin` on.
  RawRecord* For(size_t begin, size_t count) {
    if (list_room_ != nullptr) return list_room_ + begin;
    if (own_.size() < count) own_ = std::vector<RawRecord>(count);
    return own_.data();
  }

 private:
  RawRecord* list_room_;
  std::vector<RawRecord> own_;
};

// How each class of places is to be sorted.
std::vector<Bucket> PlanBuckets(const ParsedLines& lines,
                                const PlaceClasses& classes,
                                const std::vector<size_t>& class_start,
                                bool packed_order) {
  std::vector<Bucket> buckets;
  for (size_t c = 0; c < classes.places_in.size(); ++c) {
    Bucket bucket{class_start[c], class_start[c + 1], Bucket::Kind::kKeyed};
    if (bucket.end - bucket.begin < 2) continue;
    const RawRecord* const begin = lines.records.data() + bucket.begin;
    const RawRecord* const end = lines.records.data() + bucket.end;
    if (packed_order && classes.places_in[c] == 1) {
      const bool all_packed = std::all_of(begin, end, [](const RawRecord& r) {
        return r.odd == RawRecord::kPacked;
      });
      bucket.kind =
          all_packed ? Bucket::Kind::kPacked : Bucket::Kind::kMostlyPacked;
      bucket.main_place = begin->place;
    } else if (packed_order) {
      std::unordered_map<std::uint32_t, size_t> records_of;
      for (const RawRecord* r = begin; r < end; ++r) ++records_of[r->place];
      bucket.kind = Bucket::Kind::kMostlyPacked;
      bucket.main_place = std::max_element(records_of.begin(), records_of.end(),
                                           [](const auto& a, const auto& b) {
                                             return a.second < b.second;
                                           })
                              ->first;
    }
    buckets.push_back(bucket);
  }
  return buckets;
}

// Sorts each bucket: packed ones split between two threads, the others
// (which use the collator) on this one. `list_room` is room for as many
// records as the list has, or null.
void SortBuckets(ParsedLines& lines, const Collator& collator,
                 const std::vector<Bucket>& buckets, RawRecord* list_room) {
  std::vector<Bucket> packed;
  size_t packed_records = 0;
  for (const Bucket& bucket : buckets) {
    if (bucket.kind != Bucket::Kind::kPacked) continue;
    packed.push_back(bucket);
    packed_records += bucket.end - bucket.begin;
  }
  RawRecord* records = lines.records.data();
  size_t split = 0;
  for (size_t sum = 0; split < packed.size() && sum < packed_records / 2;
       ++split) {
    sum += packed[split].end - packed[split].begin;
  }
  const auto sort_packed = [&](size_t i, SortScratch& scratch) {
    const Bucket& bucket = packed[i];
    SortPacked(records + bucket.begin, records + bucket.end,
               scratch.For(bucket.begin, bucket.end - bucket.begin));
  };
  std::jthread helper([&] {
    SortScratch scratch(list_room);
    for (size_t i = 0; i < split; ++i) sort_packed(i, scratch);
  });
  SortScratch scratch(list_room);
  for (size_t i = split; i < packed.size(); ++i) sort_packed(i, scratch);
  for (const Bucket& bucket : buckets) {
    if (bucket.kind == Bucket::Kind::kMostlyPacked) {
      SortMostlyPacked(lines, collator, bucket.main_place,
                       records + bucket.begin, records + bucket.end,
                       scratch.For(bucket.begin, bucket.end - bucket.begin));
    } else if (bucket.kind == Bucket::Kind::kKeyed) {
      SortByCollationKeys(lines, collator, records + bucket.begin,
                          records + bucket.end);
    }
  }
}

}  // namespace

void SortRecords(ParsedLines& lines, const Collator& collator) {
  const PlaceClasses classes = ClassifyPlaces(lines, collator);
  std::optional<RecordRoom> room;
  if (lines.records.size() >= kOutOfPlaceFrom)
    room.emplace(lines.records.size());
  const std::vector<size_t> class_start =
      room ? DistributeThroughRoom(lines, classes, room->data())
           : DistributeInPlace(lines, classes);
  SortBuckets(lines, collator,
              PlanBuckets(lines, classes, class_start,
                          PackedOrderIsCollationOrder(collator)),
              room ? room->data() : nullptr);
  if (classes.has_colon_class) {
    // The records of places with colons in their names go in among the
    // others one by one.
    RawRecord* records = lines.records.data();
    MergeInRecordOrder(lines, collator, records,
                       records + class_start[class_start.size() - 2],
                       records + lines.records.size());
  }
}

}  // namespace kavrel
