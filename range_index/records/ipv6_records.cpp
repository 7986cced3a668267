#include "range_index/records/ipv6_records.h"

#include <algorithm>
#include <optional>

namespace kavrel {

namespace {

// Moves the records of `lines` whose odd range is an IPv6 range (by
// `ipv6_of_odd`, by odd span) to `placed`, keeping the others in order.
void Take(ParsedLines& lines,
          const std::vector<std::optional<Ipv6Range>>& ipv6_of_odd,
          std::vector<RawIpv6Record>& placed) {
  lines.JoinPending();
  RawRecord* const records = lines.records.data();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < lines.records.size(); ++i) {
    const RawRecord record = records[i];
    if (!record.packed() && ipv6_of_odd[record.odd()]) {
      placed.push_back({*ipv6_of_odd[record.odd()], record.place});
    } else {
      records[kept++] = record;
    }
  }
  lines.records.resize(kept);
}

}  // namespace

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
  std::vector<RawIpv6Record> placed = std::move(lines.ipv6_records);
  lines.ipv6_records = {};
  if (any) Take(lines, ipv6_of_odd, placed);
  if (placed.empty()) return taken;
  std::sort(placed.begin(), placed.end(),
            [](const RawIpv6Record& a, const RawIpv6Record& b) {
              return a.place != b.place ? a.place < b.place
                                        : Ipv6RangeBefore(a.range, b.range);
            });
  taken.starts_.assign(lines.places.size() + 1, 0);
  taken.ranges_.reserve(placed.size());
  for (const RawIpv6Record& range : placed) {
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
