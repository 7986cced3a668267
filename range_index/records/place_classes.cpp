#include "range_index/records/place_classes.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "range_index/base/in_parallel.h"
#include "range_index/base/sorted_runs.h"
#include "range_index/records/record_order.h"
#include "range_index/text/sort_key_arena.h"

namespace kavrel {
namespace {

// Places are keyed in parts of at least this many.
constexpr std::uint32_t kMinPart = 2048;

// A key and its place.
using KeyedPlace = std::pair<std::string_view, std::uint32_t>;

// What a thread makes of the places from `begin` to `end`: the primary
// keys of their prefixes, and which of them hold three colons' weight.
struct PlacesKeyed {
  explicit PlacesKeyed(const Collator& collator, std::size_t count)
      : keys(collator, SortKeyArena::Strength::kPrimary, count) {}

  SortKeyArena keys;
  // Those of three colons' weight, by their keys.
  std::vector<KeyedPlace> by_key;
  std::vector<std::uint32_t> colon_places;
};

void KeyPlaces(const ParsedLines& lines, const Collator& collator,
               std::uint32_t colon_weight, std::uint32_t begin,
               std::uint32_t end, PlacesKeyed& keyed) {
  std::string prefix;
  std::u16string text;
  std::vector<std::uint32_t> three_colons;
  for (std::uint32_t place = begin; place < end; ++place) {
    AssignPlacePrefix(lines, place, prefix);
    text.resize(prefix.size());
    text.resize(DecodeToUtf16(prefix, lines.code_page, text.data()));
    keyed.keys.Append(text);
    const auto elements = collator.Elements(text);
    const auto colons = std::count_if(
        elements.begin(), elements.end(),
        [&](std::uint32_t element) { return (element >> 16) == colon_weight; });
    if (colons == 3) {
      three_colons.push_back(place);
    } else {
      keyed.colon_places.push_back(place);
    }
  }
  // The arena's keys stay where they are once all are made.
  keyed.by_key.reserve(three_colons.size());
  for (std::uint32_t place : three_colons) {
    keyed.by_key.emplace_back(keyed.keys[place - begin], place);
  }
  std::sort(keyed.by_key.begin(), keyed.by_key.end());
}

}  // namespace

PlaceClasses ClassifyPlaces(const ParsedLines& lines,
                            const Collator& collator) {
  const auto place_count = static_cast<std::uint32_t>(lines.places.size());
  PlaceClasses classes;
  classes.class_of.assign(place_count, 0);
  const auto colon = collator.Elements(u":");
  if (colon.size() != 1 || collator.Compare(u":", u"") == 0) {
    classes.places_in.push_back(place_count);
    return classes;
  }

  // The places are keyed in parts at once, each on a thread of its own,
  // all but the first with a collator of its own; each part's keys are
  // sorted there, and the sorted parts merged.
  const unsigned parts = PartsFor(place_count, kMinPart);
  std::vector<std::optional<Collator>> own_collators(parts);
  for (unsigned part = 1; part < parts; ++part) {
    own_collators[part] = collator.Clone();
  }
  std::vector<std::optional<PlacesKeyed>> keyed(parts);
  InParallel(parts, [&](unsigned part) {
    const Collator& own = part == 0 ? collator : *own_collators[part];
    const auto begin =
        static_cast<std::uint32_t>(PartBound(place_count, parts, part));
    const auto end =
        static_cast<std::uint32_t>(PartBound(place_count, parts, part + 1));
    keyed[part].emplace(own, end - begin);
    KeyPlaces(lines, own, colon[0] >> 16, begin, end, *keyed[part]);
  });
  std::vector<KeyedPlace> by_key;
  std::vector<std::size_t> sorted_ends = {0};
  for (const auto& part : keyed) {
    by_key.insert(by_key.end(), part->by_key.begin(), part->by_key.end());
    sorted_ends.push_back(by_key.size());
  }
  MergeSortedRuns(by_key, std::move(sorted_ends), std::less<KeyedPlace>());
  for (size_t i = 0; i < by_key.size(); ++i) {
    if (i == 0 || by_key[i].first != by_key[i - 1].first) {
      classes.places_in.push_back(0);
    }
    classes.class_of[by_key[i].second] =
        static_cast<std::uint32_t>(classes.places_in.size() - 1);
    ++classes.places_in.back();
  }
  std::size_t colon_places = 0;
  for (const auto& part : keyed) colon_places += part->colon_places.size();
  if (colon_places != 0) {
    for (const auto& part : keyed) {
      for (std::uint32_t place : part->colon_places) {
        classes.class_of[place] =
            static_cast<std::uint32_t>(classes.places_in.size());
      }
    }
    classes.places_in.push_back(static_cast<std::uint32_t>(colon_places));
    classes.has_colon_class = true;
  }
  return classes;
}

}  // namespace kavrel
