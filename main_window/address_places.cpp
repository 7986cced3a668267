/*
 * Builds the sentence that lists the other places an address belongs to. Record positions are
 * first turned into place numbers, and both entry points then share one path that drops the best
 * place and repeats, and names the first few of the rest.
 */
#include "main_window/address_places.h"

#include <QStringList>
#include <algorithm>
#include <tuple>
#include <vector>

#include "main_window/pick_lines.h"

namespace kavrel {
namespace {

constexpr int kPlacesNamed = 3;

using Place = std::tuple<std::string_view, std::string_view, std::string_view>;

// Places are compared by their three names, so two place numbers with equal names count as one.
Place PlaceOf(const PlaceNames& names) {
  return {names.city, names.region, names.district};
}

// A name as the message shows it; an empty one says so.
QString Shown(std::string_view name, CodePage code_page) {
  return name.empty() ? QStringLiteral("(без названия)")
                      : DecodeForDisplay(name, code_page);
}

}  // namespace

QString AlsoHoldingText(const RecordList& records,
                        std::span<const std::uint32_t> positions,
                        std::uint32_t best) {
  std::vector<std::uint32_t> places;
  for (const std::uint32_t position : positions) {
    places.push_back(records.PlaceOf(position));
  }
  return AlsoHoldingPlacesText(records, places, records.PlaceOf(best));
}

QString AlsoHoldingPlacesText(const RecordList& records,
                              std::span<const std::uint32_t> places,
                              std::uint32_t best) {
  const Place best_place = PlaceOf(records.NamesOfPlace(best));
  std::vector<Place> others;
  for (const std::uint32_t number : places) {
    const Place place = PlaceOf(records.NamesOfPlace(number));
    // The linear search keeps the order of first appearance, which a sort would lose. It compares
    // each place with those already kept, which suits short lists.
    if (place != best_place &&
        std::find(others.begin(), others.end(), place) == others.end()) {
      others.push_back(place);
    }
  }
  if (others.empty()) return {};
  QStringList named;
  const CodePage code_page = records.code_page();
  for (std::size_t i = 0; i < others.size() && i < kPlacesNamed; ++i) {
    const auto& [city, region, district] = others[i];
    named.append(Shown(city, code_page) + ", " + Shown(region, code_page) +
                 ", " + Shown(district, code_page));
  }
  QString text = QStringLiteral("Адрес также входит в: ") + named.join("; ");
  // With five other places, three are named and the text ends with "и ещё 2"; with exactly three
  // nothing is added.
  if (others.size() > kPlacesNamed) {
    text += QStringLiteral(" и ещё %1").arg(others.size() - kPlacesNamed);
  }
  return text + '.';
}

}  // namespace kavrel
