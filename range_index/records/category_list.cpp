#include "range_index/records/category_list.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <span>
#include <utility>

#include "range_index/base/in_parallel.h"
#include "range_index/base/sorted_runs.h"
#include "range_index/text/sort_key_arena.h"

namespace kavrel {
namespace {

Segment SegmentOf(Field field) {
  switch (field) {
    case Field::kCity:
      return Segment::kCity;
    case Field::kRegion:
      return Segment::kRegion;
    case Field::kDistrict:
      break;
  }
  return Segment::kDistrict;
}

// A key and the value's number.
using KeyedValue = std::pair<std::string_view, std::uint32_t>;

// `values`, decoded from `code_page`, sorted as the lists are: in parts at
// once, one part for each of `collators` (each used by one thread), each
// part's keys sorted there and the sorted parts merged.
CategoryList SortedValues(const std::vector<std::string_view>& values,
                          CodePage code_page,
                          std::span<const Collator* const> collators) {
  const auto parts = static_cast<unsigned>(collators.size());
  const auto before = [&](const KeyedValue& a, const KeyedValue& b) {
    if (const int c = a.first.compare(b.first)) return c < 0;
    return values[a.second] < values[b.second];
  };
  std::vector<std::optional<SortKeyArena>> keys(parts);
  std::vector<KeyedValue> order(values.size());
  InParallel(parts, [&](unsigned part) {
    const std::size_t begin = PartBound(values.size(), parts, part);
    const std::size_t end = PartBound(values.size(), parts, part + 1);
    SortKeyArena& arena = keys[part].emplace(
        *collators[part], SortKeyArena::Strength::kSecondary, end - begin);
    for (std::size_t i = begin; i < end; ++i) {
      arena.Append(DecodeToUtf16(values[i], code_page));
    }
    // The arena's keys stay where they are once all are made.
    for (std::size_t i = begin; i < end; ++i) {
      order[i] = {arena[i - begin], static_cast<std::uint32_t>(i)};
    }
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(begin),
              order.begin() + static_cast<std::ptrdiff_t>(end), before);
  });
  std::vector<std::size_t> sorted_ends;
  for (unsigned part = 0; part <= parts; ++part) {
    sorted_ends.push_back(PartBound(values.size(), parts, part));
  }
  MergeSortedRuns(order, std::move(sorted_ends), before);
  CategoryList list;
  list.reserve(order.size());
  for (const KeyedValue& value : order) list.push_back(values[value.second]);
  return list;
}

}  // namespace

CategoryList BuildCategoryList(const RecordList& records, Field field,
                               const Collator& collator) {
  const Collator* const one[] = {&collator};
  return SortedValues(records.Values(SegmentOf(field)), records.code_page(),
                      one);
}

CategoryLists BuildCategoryLists(const RecordList& records,
                                 const Collator& collator) {
  // The cities, which have the most values, in parts at once, each with a
  // collator of its own but the first; then the others.
  constexpr std::size_t kMinPart = 2048;
  const unsigned parts =
      PartsFor(records.Values(Segment::kCity).size(), kMinPart);
  std::vector<Collator> own;
  own.reserve(parts);
  std::vector<const Collator*> collators = {&collator};
  for (unsigned part = 1; part < parts; ++part) {
    collators.push_back(&own.emplace_back(collator.Clone()));
  }
  CategoryLists lists;
  lists.cities = SortedValues(records.Values(Segment::kCity),
                              records.code_page(), collators);
  lists.regions = BuildCategoryList(records, Field::kRegion, collator);
  lists.districts = BuildCategoryList(records, Field::kDistrict, collator);
  return lists;
}

}  // namespace kavrel
