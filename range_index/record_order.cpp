#include "range_index/record_order.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <string_view>
#include <vector>

namespace kavrel {
namespace {

// A record's range text packed for comparison: one nibble per character, the
// character's collation rank (1 to 15), padded with zero nibbles, first
// character in the highest nibble of `high`. Comparing keys as numbers then
// compares the texts by collation, a text before any longer one it begins.
struct PackedRange {
  std::uint64_t high;
  std::uint64_t low;
  std::uint32_t record;
};

constexpr size_t kMaxPackedLength = 31;  // 32 nibbles, one left for the end
constexpr std::string_view kRangeCharacters = "-.0123456789";

// Collation ranks of the characters of well-formed range texts. A byte whose
// rank is 0 is not in the table. The table is used only when the collator
// gives each of these characters a single, non-ignorable weight of its own,
// so that comparing ranks is comparing by the collator.
class RangeRanks {
 public:
  explicit RangeRanks(const Collator& collator) {
    std::vector<char16_t> characters(kRangeCharacters.begin(),
                                     kRangeCharacters.end());
    for (char16_t c : characters) {
      const std::u16string_view text(&c, 1);
      const auto elements = collator.Elements(text);
      if (elements.size() != 1 || (elements[0] >> 16) == 0 ||
          collator.Compare(text, u"") == 0) {
        return;
      }
      for (char16_t d : characters) {
        const char16_t pair[] = {c, d};
        if (collator.Elements(std::u16string_view(pair, 2)).size() != 2) {
          return;  // a contraction
        }
      }
    }
    std::sort(characters.begin(), characters.end(),
              [&](char16_t a, char16_t b) {
                return collator.Compare({&a, 1}, {&b, 1}) < 0;
              });
    std::uint8_t rank = 0;
    for (size_t i = 0; i < characters.size(); ++i) {
      const std::u16string_view text(&characters[i], 1);
      if (i == 0 || collator.Compare(std::u16string_view(&characters[i - 1], 1),
                                     text) != 0) {
        if (i > 0 &&
            collator.PrimarySortKey(std::u16string_view(
                &characters[i - 1], 1)) == collator.PrimarySortKey(text)) {
          return;  // apart only in accents: ranks would misorder
        }
        ++rank;
      }
      ranks_[static_cast<std::uint8_t>(characters[i])] = rank;
    }
  }

  // Packs `range` into `packed`; false when the text is too long or holds a
  // character outside the table.
  bool Pack(std::string_view range, PackedRange& packed) const {
    if (range.size() > kMaxPackedLength) return false;
    std::uint64_t words[2] = {0, 0};
    for (size_t i = 0; i < range.size(); ++i) {
      const std::uint64_t rank = ranks_[static_cast<std::uint8_t>(range[i])];
      if (rank == 0) return false;
      words[i / 16] |= rank << (60 - 4 * (i % 16));
    }
    packed.high = words[0];
    packed.low = words[1];
    return true;
  }

 private:
  std::array<std::uint8_t, 256> ranks_{};
};

struct PlaceNames {
  std::string_view district;
  std::string_view region;
  std::string_view city;
};

PlaceNames NamesOf(const ParsedLines& lines, std::uint32_t place) {
  const RawPlace& raw = lines.places[place];
  const std::string_view text(
      lines.names.data() + raw.offset,
      raw.city_length + raw.region_length + raw.district_length + 2);
  return {text.substr(raw.city_length + raw.region_length + 2),
          text.substr(raw.city_length + 1, raw.region_length),
          text.substr(0, raw.city_length)};
}

std::string_view RangeOf(const ParsedLines& lines, const RawRecord& record) {
  return std::string_view(lines.ranges)
      .substr(record.range_offset, record.range_length);
}

// Compares the bytes of two records' whole texts.
int CompareRecordBytes(const ParsedLines& lines, const RawRecord& a,
                       const RawRecord& b) {
  const auto pieces = [&](const RawRecord& record) {
    const PlaceNames names = NamesOf(lines, record.place);
    return std::array<std::string_view, 7>{
        names.district, ":", names.region,          ":",
        names.city,     ":", RangeOf(lines, record)};
  };
  const auto left = pieces(a);
  const auto right = pieces(b);
  size_t i = 0, j = 0;
  std::string_view x = left[0], y = right[0];
  for (;;) {
    while (x.empty() && ++i < left.size()) x = left[i];
    while (y.empty() && ++j < right.size()) y = right[j];
    if (x.empty() || y.empty()) return x.empty() ? (y.empty() ? 0 : -1) : 1;
    const size_t n = std::min(x.size(), y.size());
    if (const int c = std::memcmp(x.data(), y.data(), n)) return c;
    x.remove_prefix(n);
    y.remove_prefix(n);
  }
}

// Sorts `records` (indices into lines.records) by full collation keys.
void SortByCollationKeys(const ParsedLines& lines, const Collator& collator,
                         const std::vector<std::u16string>& prefixes,
                         std::uint32_t* begin, std::uint32_t* end) {
  std::vector<std::string> keys(static_cast<size_t>(end - begin));
  std::vector<std::uint32_t> slots(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    const RawRecord& record = lines.records[begin[i]];
    keys[i] = collator.SortKey(
        prefixes[record.place] +
        DecodeToUtf16(RangeOf(lines, record), lines.code_page));
    slots[i] = static_cast<std::uint32_t>(i);
  }
  std::sort(slots.begin(), slots.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (const int c = keys[a].compare(keys[b])) return c < 0;
    const int c = CompareRecordBytes(lines, lines.records[begin[a]],
                                     lines.records[begin[b]]);
    return c != 0 ? c < 0 : begin[a] < begin[b];
  });
  std::vector<std::uint32_t> sorted(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) sorted[i] = begin[slots[i]];
  std::copy(sorted.begin(), sorted.end(), begin);
}

// Sorts the records of one place, all of whose ranges pack.
void SortPacked(const ParsedLines& lines, const RangeRanks& ranks,
                std::uint32_t* begin, std::uint32_t* end) {
  std::vector<PackedRange> packed(static_cast<size_t>(end - begin));
  for (size_t i = 0; i < packed.size(); ++i) {
    ranks.Pack(RangeOf(lines, lines.records[begin[i]]), packed[i]);
    packed[i].record = begin[i];
  }
  std::sort(packed.begin(), packed.end(),
            [](const PackedRange& a, const PackedRange& b) {
              if (a.high != b.high) return a.high < b.high;
              if (a.low != b.low) return a.low < b.low;
              return a.record < b.record;
            });
  for (size_t i = 0; i < packed.size(); ++i) begin[i] = packed[i].record;
}

}  // namespace

std::string PlacePrefix(const ParsedLines& lines, std::uint32_t place) {
  const PlaceNames names = NamesOf(lines, place);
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
  std::vector<std::u16string> prefixes(place_count);
  std::vector<std::string> primary_keys(place_count);

  // Places order their records by their base letters only when every name is
  // free of the colon's weight and the colon itself is not ignored: then
  // each prefix's base letters hold exactly three colons, and two prefixes
  // either differ in their base letters or have the same ones.
  const auto colon = collator.Elements(u":");
  bool places_decide = colon.size() == 1 && collator.Compare(u":", u"") != 0;
  for (std::uint32_t place = 0; place < place_count; ++place) {
    prefixes[place] = DecodeToUtf16(PlacePrefix(lines, place), lines.code_page);
    primary_keys[place] = collator.PrimarySortKey(prefixes[place]);
    if (places_decide) {
      const auto elements = collator.Elements(prefixes[place]);
      const auto colons = std::count_if(
          elements.begin(), elements.end(), [&](std::uint32_t element) {
            return (element >> 16) == (colon[0] >> 16);
          });
      places_decide = colons == 3;
    }
  }

  // Group the places into classes of equal base letters, in collation order.
  std::vector<std::uint32_t> by_key(place_count);
  std::iota(by_key.begin(), by_key.end(), 0);
  std::sort(by_key.begin(), by_key.end(),
            [&](std::uint32_t a, std::uint32_t b) {
              return primary_keys[a] < primary_keys[b];
            });
  std::vector<std::uint32_t> class_of(place_count, 0);
  std::vector<std::uint32_t> places_in_class;
  for (size_t i = 0; i < place_count; ++i) {
    if (places_decide &&
        (i == 0 || primary_keys[by_key[i]] != primary_keys[by_key[i - 1]])) {
      places_in_class.push_back(0);
    } else if (places_in_class.empty()) {
      places_in_class.push_back(0);
    }
    class_of[by_key[i]] =
        static_cast<std::uint32_t>(places_in_class.size() - 1);
    ++places_in_class.back();
  }

  // Distribute the records over their classes, keeping file order within.
  const size_t class_count = places_in_class.size();
  std::vector<std::uint32_t> class_start(class_count + 1, 0);
  for (const RawRecord& record : lines.records) {
    ++class_start[class_of[record.place] + 1];
  }
  std::partial_sum(class_start.begin(), class_start.end(), class_start.begin());
  std::vector<std::uint32_t> order(lines.records.size());
  {
    std::vector<std::uint32_t> next(class_start.begin(), class_start.end() - 1);
    for (std::uint32_t i = 0; i < lines.records.size(); ++i) {
      order[next[class_of[lines.records[i].place]]++] = i;
    }
  }

  const RangeRanks ranks(collator);
  for (size_t c = 0; c < class_count; ++c) {
    std::uint32_t* begin = order.data() + class_start[c];
    std::uint32_t* end = order.data() + class_start[c + 1];
    PackedRange unused;
    const bool packs =
        places_in_class[c] == 1 &&
        std::all_of(begin, end, [&](std::uint32_t record) {
          return ranks.Pack(RangeOf(lines, lines.records[record]), unused);
        });
    if (packs) {
      SortPacked(lines, ranks, begin, end);
    } else {
      SortByCollationKeys(lines, collator, prefixes, begin, end);
    }
  }

  std::vector<RawRecord> sorted(order.size());
  for (size_t i = 0; i < order.size(); ++i) sorted[i] = lines.records[order[i]];
  lines.records = std::move(sorted);
}

}  // namespace kavrel
