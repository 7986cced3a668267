#include "range_index/record_order.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <string_view>
#include <thread>
#include <vector>

#include "range_index/sort_key_arena.h"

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

// Sorts records by the collation keys of their whole texts, ties by bytes.
void SortByCollationKeys(const ParsedLines& lines, const Collator& collator,
                         RawRecord* begin, RawRecord* end) {
  const size_t count = static_cast<size_t>(end - begin);
  std::vector<std::string> keys(count);
  for (size_t i = 0; i < count; ++i) {
    keys[i] = collator.SortKey(DecodeToUtf16(
        PlacePrefix(lines, begin[i].place) + RangeBytes(lines, begin[i]),
        lines.code_page));
  }
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (const int c = keys[a].compare(keys[b])) return c < 0;
    return RecordBytes(lines, begin[a]) < RecordBytes(lines, begin[b]);
  });
  std::vector<RawRecord> sorted(count);
  for (size_t i = 0; i < count; ++i) sorted[i] = begin[order[i]];
  std::copy(sorted.begin(), sorted.end(), begin);
}

// Sorts the records of one place, all of whose ranges are packed. Records
// with equal packed ranges are equal records, so their order is moot.
void SortPacked(RawRecord* begin, RawRecord* end) {
  std::sort(begin, end, [](const RawRecord& a, const RawRecord& b) {
    return a.range < b.range;
  });
}

struct Bucket {
  size_t begin;
  size_t end;
  bool packed;  // sorts by packed ranges; else by collation keys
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

void SortRecords(ParsedLines& lines, const Collator& collator) {
  const size_t place_count = lines.places.size();
  SortKeyArena primary_keys(collator, SortKeyArena::Strength::kPrimary,
                            place_count);

  // Places order their records by their base letters only when every name is
  // free of the colon's weight and the colon itself is not ignored: then
  // each prefix's base letters hold exactly three colons, and two prefixes
  // either differ in their base letters or have the same ones.
  const auto colon = collator.Elements(u":");
  bool places_decide = colon.size() == 1 && collator.Compare(u":", u"") != 0;
  for (std::uint32_t place = 0; place < place_count; ++place) {
    const std::u16string prefix =
        DecodeToUtf16(PlacePrefix(lines, place), lines.code_page);
    primary_keys.Append(prefix);
    if (places_decide) {
      const auto elements = collator.Elements(prefix);
      const auto colons = std::count_if(
          elements.begin(), elements.end(), [&](std::uint32_t element) {
            return (element >> 16) == (colon[0] >> 16);
          });
      places_decide = colons == 3;
    }
  }

  // Group the places into classes of equal base letters, in collation order.
  // When places cannot decide, all records form one class.
  std::vector<std::uint32_t> by_key(place_count);
  std::iota(by_key.begin(), by_key.end(), 0);
  std::sort(by_key.begin(), by_key.end(),
            [&](std::uint32_t a, std::uint32_t b) {
              return primary_keys[a] < primary_keys[b];
            });
  std::vector<std::uint32_t> class_of(place_count, 0);
  std::vector<std::uint32_t> places_in_class;
  for (size_t i = 0; i < place_count; ++i) {
    const bool new_class = places_in_class.empty() ||
                           (places_decide && primary_keys[by_key[i]] !=
                                                 primary_keys[by_key[i - 1]]);
    if (new_class) places_in_class.push_back(0);
    class_of[by_key[i]] =
        static_cast<std::uint32_t>(places_in_class.size() - 1);
    ++places_in_class.back();
  }
  // The keys are done with; their room goes to the distribution below.
  primary_keys = SortKeyArena(collator, SortKeyArena::Strength::kPrimary, 0);
  std::vector<std::uint32_t>().swap(by_key);

  // Distribute the records over their classes.
  const size_t class_count = places_in_class.size();
  const bool packed_order = PackedOrderIsCollationOrder(collator);
  std::vector<size_t> class_start(class_count + 1, 0);
  std::vector<bool> class_packed(class_count, packed_order);
  for (size_t c = 0; c < class_count; ++c) {
    if (places_in_class[c] > 1) class_packed[c] = false;
  }
  for (const RawRecord& record : lines.records) {
    const std::uint32_t c = class_of[record.place];
    ++class_start[c + 1];
    if (record.odd != RawRecord::kPacked) class_packed[c] = false;
  }
  std::partial_sum(class_start.begin(), class_start.end(), class_start.begin());
  {
    // In place, so that a large database needs no second copy of its
    // records: each swap puts one record into its class for good.
    std::vector<size_t> next(class_start.begin(), class_start.end() - 1);
    RawRecord* records = lines.records.data();
    for (size_t c = 0; c < class_count; ++c) {
      while (next[c] < class_start[c + 1]) {
        const std::uint32_t target = class_of[records[next[c]].place];
        if (target == c) {
          ++next[c];
        } else {
          std::swap(records[next[c]], records[next[target]++]);
        }
      }
    }
  }

  // Sort the classes: packed ones split between two threads, the others
  // (which use the collator) on this one.
  std::vector<Bucket> packed_buckets;
  std::vector<Bucket> keyed_buckets;
  size_t packed_records = 0;
  for (size_t c = 0; c < class_count; ++c) {
    const Bucket bucket{class_start[c], class_start[c + 1], class_packed[c]};
    if (bucket.end - bucket.begin < 2) continue;
    (bucket.packed ? packed_buckets : keyed_buckets).push_back(bucket);
    if (bucket.packed) packed_records += bucket.end - bucket.begin;
  }
  RawRecord* records = lines.records.data();
  size_t split = 0;
  for (size_t sum = 0;
       split < packed_buckets.size() && sum < packed_records / 2; ++split) {
    sum += packed_buckets[split].end - packed_buckets[split].begin;
  }
  std::jthread helper([&] {
    for (size_t i = 0; i < split; ++i) {
      SortPacked(records + packed_buckets[i].begin,
                 records + packed_buckets[i].end);
    }
  });
  for (size_t i = split; i < packed_buckets.size(); ++i) {
    SortPacked(records + packed_buckets[i].begin,
               records + packed_buckets[i].end);
  }
  for (const Bucket& bucket : keyed_buckets) {
    SortByCollationKeys(lines, collator, records + bucket.begin,
                        records + bucket.end);
  }
}

}  // namespace kavrel
