#include "range_index/records/ipv6_records.h"

#include <algorithm>

#include "range_index/base/grouped_by_key.h"
#include "range_index/base/in_parallel.h"

namespace kavrel {

namespace {

// A share of the IPv6 records of a text, as one thread takes it: records
// [begin, end) of one list, and the part that numbered their places (null
// for the joined ones, numbered already).
struct Share {
  const UnfilledLargeVector<RawIpv6Record>* records;
  std::size_t begin;
  std::size_t end;
  const PendingRecords* part;

  template <typename Visit>
  void ForEach(const Visit& visit) const {
    for (std::size_t i = begin; i < end; ++i) {
      visit(part != nullptr ? part->Renumbered((*records)[i]) : (*records)[i]);
    }
  }
};

// Each share holds this many records at least.
constexpr std::size_t kLeastShare = std::size_t{1} << 16;

// The shares of the lists of `lines`, in file order, of about equal sizes.
std::vector<Share> SharesOf(const ParsedLines& lines, std::size_t count) {
  const std::size_t size = std::max(kLeastShare, count / ParallelWidth() + 1);
  std::vector<Share> shares;
  const auto split = [&](const UnfilledLargeVector<RawIpv6Record>& records,
                         const PendingRecords* part) {
    for (std::size_t begin = 0; begin < records.size(); begin += size) {
      shares.push_back(
          {&records, begin, std::min(records.size(), begin + size), part});
    }
  };
  split(lines.ipv6_records, nullptr);
  for (const PendingRecords& part : lines.pending) {
    split(part.ipv6_records, &part);
  }
  return shares;
}

}  // namespace

Ipv6Records Ipv6Records::TakeFrom(ParsedLines& lines) {
  Ipv6Records taken;
  std::size_t count = lines.ipv6_records.size();
  for (const PendingRecords& part : lines.pending) {
    count += part.ipv6_records.size();
  }
  if (count == 0) return taken;
  // By place, in file order within each.
  const std::vector<Share> shares = SharesOf(lines, count);
  const std::size_t places = lines.places.size();
  const std::vector<std::size_t> starts = GroupByKey(
      static_cast<unsigned>(shares.size()), places,
      [&shares](unsigned share, const auto& emit) {
        shares[share].ForEach([&emit](const RawIpv6Record& record) {
          emit(record.place, record.range);
        });
      },
      taken.ranges_);
  taken.starts_.assign(starts.begin(), starts.end());
  decltype(lines.ipv6_records)().swap(lines.ipv6_records);
  for (PendingRecords& part : lines.pending) {
    decltype(part.ipv6_records)().swap(part.ipv6_records);
  }
  // Each place's ranges by address; files mostly list them so already.
  const unsigned parts = PartsFor(places, 1024);
  InParallel(parts, [&](unsigned part) {
    const std::size_t end = PartBound(places, parts, part + 1);
    for (std::size_t place = PartBound(places, parts, part); place < end;
         ++place) {
      const auto first = taken.ranges_.begin() + taken.starts_[place];
      const auto last = taken.ranges_.begin() + taken.starts_[place + 1];
      if (!std::is_sorted(first, last, Ipv6RangeBefore)) {
        std::sort(first, last, Ipv6RangeBefore);
      }
    }
  });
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
