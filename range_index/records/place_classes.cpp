#include "range_index/records/place_classes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "range_index/base/two_threads.h"
#include "range_index/records/record_order.h"
#include "range_index/text/sort_key_arena.h"

namespace kavrel {
namespace {

// Fewer places than this are keyed on one thread.
constexpr std::uint32_t kTwoThreadsFrom = 4096;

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

  // Each half of the places is keyed on a thread of its own, the first
  // with a collator of its own.
  const bool two_threads = place_count >= kTwoThreadsFrom;
  std::optional<Collator> helper_collator;
  if (two_threads) helper_collator = collator.Clone();
  const std::array<std::uint32_t, 3> bounds = {0, place_count / 2, place_count};
  std::array<std::optional<PlacesKeyed>, 2> halves;
  InTwoThreads(
      [&](int half) {
        const Collator& own =
            half == 0 && two_threads ? *helper_collator : collator;
        halves[half].emplace(own, bounds[half + 1] - bounds[half]);
        KeyPlaces(lines, own, colon[0] >> 16, bounds[half], bounds[half + 1],
                  *halves[half]);
      },
      two_threads);
  std::vector<KeyedPlace> by_key(halves[0]->by_key.size() +
                                 halves[1]->by_key.size());
  std::merge(halves[0]->by_key.begin(), halves[0]->by_key.end(),
             halves[1]->by_key.begin(), halves[1]->by_key.end(),
             by_key.begin());
  for (size_t i = 0; i < by_key.size(); ++i) {
    if (i == 0 || by_key[i].first != by_key[i - 1].first) {
      classes.places_in.push_back(0);
    }
    classes.class_of[by_key[i].second] =
        static_cast<std::uint32_t>(classes.places_in.size() - 1);
    ++classes.places_in.back();
  }
  const std::size_t colon_places =
      halves[0]->colon_places.size() + halves[1]->colon_places.size();
  if (colon_places != 0) {
    for (const auto& half : halves) {
      for (std::uint32_t place : half->colon_places) {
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
