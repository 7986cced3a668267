#include "range_index/records/keyed_record_sort.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "range_index/records/record_order.h"

namespace kavrel {
namespace {

std::string RangeBytes(const ParsedLines& lines, const RawRecord& record) {
  if (!record.packed()) {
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

}  // namespace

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

}  // namespace kavrel
