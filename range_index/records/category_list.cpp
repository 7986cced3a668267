/*
 * Turns the distinct values of a field into a list sorted by collation, ordering indices first and
 * copying out the views last; all three lists can be built at once, with the cities in one half of
 * the work and the regions and districts in the other.
 */
#include "range_index/records/category_list.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>

#include "range_index/base/two_threads.h"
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

}  // namespace

CategoryList BuildCategoryList(const RecordList& records, Field field,
                               const Collator& collator) {
  const std::vector<std::string_view>& values =
      records.Values(SegmentOf(field));
  std::vector<std::uint32_t> order(values.size());
  std::iota(order.begin(), order.end(), 0);
  {
    SortKeyArena keys(collator, SortKeyArena::Strength::kSecondary,
                      values.size());
    // Keys are appended in the order of the values, so keys[i] belongs to values[i] and one index
    // reaches both in the sort.
    for (std::string_view value : values) {
      keys.Append(DecodeToUtf16(value, records.code_page()));
    }
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) {
                // Keys of secondary strength leave out case, so Town and TOWN tie here and their
                // bytes decide: 'O' is below 'o', which puts TOWN first.
                if (const int c = keys[a].compare(keys[b])) return c < 0;
                return values[a] < values[b];
              });
  }  // the keys are gone before the list takes their room
  CategoryList list;
  list.reserve(order.size());
  for (std::uint32_t i : order) list.push_back(values[i]);
  return list;
}

CategoryLists BuildCategoryLists(const RecordList& records,
                                 const Collator& collator) {
  constexpr std::size_t kTwoThreadsFrom = 4096;
  const bool two_threads =
      records.Values(Segment::kCity).size() >= kTwoThreadsFrom;
  std::optional<Collator> helper_collator;
  // Cloned before the halves start, so that they do not share a collator across threads; below
  // 4096 cities the caller's own serves all three lists.
  if (two_threads) helper_collator = collator.Clone();
  CategoryLists lists;
  InTwoThreads(
      [&](int half) {
        // The halves write different members of lists, so they need no lock.
        if (half == 0) {
          lists.cities = BuildCategoryList(
              records, Field::kCity, two_threads ? *helper_collator : collator);
        } else {
          lists.regions = BuildCategoryList(records, Field::kRegion, collator);
          lists.districts =
              BuildCategoryList(records, Field::kDistrict, collator);
        }
      },
      two_threads);
  return lists;
}

}  // namespace kavrel
