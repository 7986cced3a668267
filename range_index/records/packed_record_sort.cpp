#include "range_index/records/packed_record_sort.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <string>

#include "range_index/records/keyed_record_sort.h"

namespace kavrel {
namespace {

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

}  // namespace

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

void SortPacked(RawRecord* begin, RawRecord* end, RawRecord* scratch) {
  SortPackedFrom(begin, end, scratch, 0);
}

void SortMostlyPacked(const ParsedLines& lines, const Collator& collator,
                      std::uint32_t main_place, RawRecord* begin,
                      RawRecord* end, RawRecord* scratch) {
  RawRecord* const others =
      std::partition(begin, end, [main_place](const RawRecord& r) {
        return r.place == main_place && r.packed();
      });
  SortPacked(begin, others, scratch);
  SortByCollationKeys(lines, collator, others, end);
  MergeInRecordOrder(lines, collator, begin, others, end);
}

}  // namespace kavrel
