#include "range_index/records/ipv6_records.h"

#include <algorithm>

namespace kavrel {

Ipv6Records Ipv6Records::TakeFrom(ParsedLines& lines) {
  Ipv6Records taken;
  std::size_t count = lines.ipv6_records.size();
  for (const PendingRecords& part : lines.pending) {
    count += part.ipv6_records.size();
  }
  if (count == 0) return taken;
  // By place, in file order within each: counted, then placed.
  taken.starts_.assign(lines.places.size() + 1, 0);
  const auto each = [&](const auto& visit) {
    for (const RawIpv6Record& record : lines.ipv6_records) visit(record);
    for (const PendingRecords& part : lines.pending) {
      for (const RawIpv6Record& record : part.ipv6_records) {
        visit(part.Renumbered(record));
      }
    }
  };
  each([&](const RawIpv6Record& record) { ++taken.starts_[record.place + 1]; });
  for (std::size_t place = 1; place < taken.starts_.size(); ++place) {
    taken.starts_[place] += taken.starts_[place - 1];
  }
  std::vector<std::uint32_t> next(taken.starts_.begin(),
                                  taken.starts_.end() - 1);
  taken.ranges_.resize(count);
  each([&](const RawIpv6Record& record) {
    taken.ranges_[next[record.place]++] = record.range;
  });
  std::vector<RawIpv6Record>().swap(lines.ipv6_records);
  for (PendingRecords& part : lines.pending) {
    std::vector<RawIpv6Record>().swap(part.ipv6_records);
  }
  // Each place's ranges by address; files mostly list them so already.
  for (std::size_t place = 0; place + 1 < taken.starts_.size(); ++place) {
    const auto first = taken.ranges_.begin() + taken.starts_[place];
    const auto last = taken.ranges_.begin() + taken.starts_[place + 1];
    if (!std::is_sorted(first, last, Ipv6RangeBefore)) {
      std::sort(first, last, Ipv6RangeBefore);
    }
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
