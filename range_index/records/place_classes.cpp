#include "range_index/records/place_classes.h"

#include <algorithm>
#include <string>

#include "range_index/records/record_order.h"
#include "range_index/text/sort_key_arena.h"

namespace kavrel {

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

}  // namespace kavrel
