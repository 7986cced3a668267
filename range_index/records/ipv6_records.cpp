#include "range_index/records/ipv6_records.h"

#include <algorithm>
#include <optional>

namespace kavrel {

Ipv6Records Ipv6Records::TakeFrom(ParsedLines& lines) {
  Ipv6Records taken;
  // The IPv6 ranges among the texts that do not pack, which IPv6 ranges
  // never do (their colons and letters are no packable characters).
  std::vector<std::optional<Ipv6Range>> ipv6_of_odd(lines.odd_spans.size());
  bool any = false;
  for (std::size_t i = 0; i < lines.odd_spans.size(); ++i) {
    const OddRange& span = lines.odd_spans[i];
    ipv6_of_odd[i] = ReadIpv6Range(
        std::string_view(lines.odd_ranges).substr(span.offset, span.length));
    any = any || ipv6_of_odd[i].has_value();
  }
  if (!any) return taken;
  lines.JoinPending();

  struct PlacedRange {
    std::uint32_t place;
    Ipv6Range range;
  };
  std::vector<PlacedRange> placed;
  RawRecord* const records = lines.records.data();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < lines.records.size(); ++i) {
    const RawRecord record = records[i];
    if (!record.packed() && ipv6_of_odd[record.odd()]) {
      placed.push_back({record.place, *ipv6_of_odd[record.odd()]});
    } else {
      records[kept++] = record;
    }
  }
  lines.records.resize(kept);

  std::sort(placed.begin(), placed.end(),
            [](const PlacedRange& a, const PlacedRange& b) {
              return a.place != b.place ? a.place < b.place
                                        : Ipv6RangeBefore(a.range, b.range);
            });
  taken.starts_.assign(lines.places.size() + 1, 0);
  taken.ranges_.reserve(placed.size());
  for (const PlacedRange& range : placed) {
    ++taken.starts_[range.place + 1];
    taken.ranges_.push_back(range.range);
  }
  for (std::size_t place = 1; place < taken.starts_.size(); ++place) {
    taken.starts_[place] += taken.starts_[place - 1];
  }
  return taken;
}

std::span<const Ipv6Range> Ipv6Records::RangesOfPlace(
    std::uint32_t place) const {
  if (std::size_t{place} + 1 >= starts_.size()) return {};
  return std::span<const Ipv6Range>(ranges_).subspan(
      starts_[place], starts_[place + 1] - starts_[place]);
}

std::vector<Ipv6Range> Ipv6Records::RangesOfPlaces(
    const std::vector<bool>& places) const {
  std::vector<Ipv6Range> taken;
  for (std::uint32_t place = 0; place < places.size(); ++place) {
    if (!places[place]) continue;
    const std::span<const Ipv6Range> ranges = RangesOfPlace(place);
    taken.insert(taken.end(), ranges.begin(), ranges.end());
  }
  std::sort(taken.begin(), taken.end(), Ipv6RangeBefore);
  return taken;
}

std::uint32_t Ipv6Records::PlaceOfRange(std::size_t index) const {
  // The last place whose ranges start at or before `index`.
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), index);
  return static_cast<std::uint32_t>(after - starts_.begin() - 1);
}

}  // namespace kavrel
