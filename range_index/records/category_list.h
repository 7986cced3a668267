// The category lists of the window: every city, region or district of the
// database, each once, sorted.
#pragma once

#include <string_view>
#include <vector>

#include "range_index/records/record_list.h"
#include "range_index/text/collator.h"

namespace kavrel {

// The fields of a database line that the category lists are made of.
enum class Field { kCity = 5, kRegion = 6, kDistrict = 7 };

// The values of one field. A view: its texts are views into the block of the
// RecordList it was built from, valid while that list's block lives (a move
// of the list keeps them valid; destroying or reassigning it does not).
using CategoryList = std::vector<std::string_view>;

// The distinct values of `field` over all lines of `records`, ascending by
// `collator`, values that collate equal (Town and TOWN) in the order of their
// bytes. A line that lacks the field contributes the empty value.
CategoryList BuildCategoryList(const RecordList& records, Field field,
                               const Collator& collator);

// The three lists of the window.
struct CategoryLists {
  CategoryList districts;
  CategoryList regions;
  CategoryList cities;
};

// The three lists: the cities, which have the most values, sorted in parts
// on several threads, each with a collator of its own, when they are many.
CategoryLists BuildCategoryLists(const RecordList& records,
                                 const Collator& collator);

}  // namespace kavrel
