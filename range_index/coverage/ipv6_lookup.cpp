#include "range_index/coverage/ipv6_lookup.h"

#include <algorithm>
#include <set>
#include <span>
#include <utility>

#include "range_index/base/grouped_by_key.h"
#include "range_index/base/in_parallel.h"

namespace kavrel {

namespace {

// Fewer ranges than this are sorted, or swept, on the calling thread alone.
constexpr std::size_t kSortedInPartsFrom = std::size_t{1} << 15;

}  // namespace

void Ipv6Lookup::Stretches::Push(Uint128 at, std::uint32_t best_range) {
  if (!best.empty() && best.back() == best_range) return;
  if (!first.empty() && first.back() == at) {
    best.back() = best_range;
    // The stretch before may now hold the same best.
    if (best.size() >= 2 && best[best.size() - 2] == best_range) {
      first.pop_back();
      best.pop_back();
    }
    return;
  }
  first.push_back(at);
  best.push_back(best_range);
}

void Ipv6Lookup::SortByFirst(std::span<const Ipv6Range> ranges) {
  // By first address, the larger of two that begin together first, then
  // by index: the order of the sweeps.
  const auto before = [](const IndexedRange& a, const IndexedRange& b) {
    if (a.first != b.first) return a.first < b.first;
    if (a.last != b.last) return a.last > b.last;
    return a.index < b.index;
  };
  const auto indexed = [&ranges](std::size_t i) {
    return IndexedRange{ranges[i].first.number(), ranges[i].last.number(),
                        static_cast<std::uint32_t>(i)};
  };
  const unsigned parts = PartsFor(ranges.size(), kSortedInPartsFrom);
  if (parts == 1) {
    by_first_.resize(ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) by_first_[i] = indexed(i);
    std::sort(by_first_.begin(), by_first_.end(), before);
    return;
  }
  // A sample sort: the first addresses of a sample, sorted, give bounds
  // that cut the space into as many buckets as parts, each range going
  // into the bucket of its first address (ranges that begin together into
  // one); each part counts the buckets of its share of the ranges, then
  // puts them there, then each bucket is sorted, all parts at once.
  constexpr std::size_t kSamplesAPart = 64;
  std::vector<Uint128> sample;
  const std::size_t samples = std::size_t{parts} * kSamplesAPart;
  for (std::size_t i = 0; i < samples; ++i) {
    sample.push_back(ranges[i * ranges.size() / samples].first.number());
  }
  std::sort(sample.begin(), sample.end());
  std::vector<Uint128> bounds;  // bucket b holds firsts below bounds[b]
  for (unsigned part = 1; part < parts; ++part) {
    bounds.push_back(sample[part * kSamplesAPart]);
  }
  const auto bucket_of = [&bounds](Uint128 first) {
    return static_cast<std::size_t>(
        std::upper_bound(bounds.begin(), bounds.end(), first) - bounds.begin());
  };
  const std::vector<std::size_t> bucket_start = GroupByKey(
      parts, parts,
      [&](unsigned part, const auto& emit) {
        const std::size_t end = PartBound(ranges.size(), parts, part + 1);
        for (std::size_t i = PartBound(ranges.size(), parts, part); i < end;
             ++i) {
          emit(bucket_of(ranges[i].first.number()), indexed(i));
        }
      },
      by_first_);
  InParallel(parts, [&](unsigned bucket) {
    std::sort(
        by_first_.begin() + static_cast<std::ptrdiff_t>(bucket_start[bucket]),
        by_first_.begin() +
            static_cast<std::ptrdiff_t>(bucket_start[bucket + 1]),
        before);
  });
}

Ipv6Lookup::Ipv6Lookup(const Ipv6Records& records, Use use) {
  SortByFirst(records.ranges());
  // The stretches: ranges that nest or lie apart (CIDR networks always
  // do) in one pass with a stack of those open; others by a sweep.
  if (!SweepNested()) {
    stretches_.first.clear();
    stretches_.best.clear();
    SweepOverlapping();
  }
  if (use == Use::kStretches) {
    UnfilledLargeVector<IndexedRange>().swap(by_first_);
    return;
  }
  max_last_.resize(by_first_.size());
  for (std::size_t i = 0; i < by_first_.size(); ++i) {
    max_last_[i] = i == 0 ? by_first_[i].last
                          : std::max(max_last_[i - 1], by_first_[i].last);
  }
  stretch_high_.resize(stretches_.first.size());
  stretch_low_.resize(stretches_.first.size());
  for (std::size_t i = 0; i < stretches_.first.size(); ++i) {
    stretch_high_[i] = static_cast<std::uint64_t>(stretches_.first[i] >> 64);
    stretch_low_[i] = static_cast<std::uint64_t>(stretches_.first[i]);
  }
  stretch_of_top_.resize((std::size_t{1} << 16) + 1);
  std::size_t stretch = 0;
  for (std::size_t top = 0; top < stretch_of_top_.size(); ++top) {
    while (stretch < stretch_high_.size() &&
           stretch_high_[stretch] >> 48 < top) {
      ++stretch;
    }
    stretch_of_top_[top] = static_cast<std::uint32_t>(stretch);
  }
}

bool Ipv6Lookup::SweepNested() {
  // The ranges fall into parts where none before is open: each part is
  // swept on its own from an empty stack. Part p begins at the first range
  // from its share on that begins after all those before it end.
  const std::size_t count = by_first_.size();
  const unsigned shares = PartsFor(count, kSortedInPartsFrom);
  std::vector<Uint128> share_reach(shares, 0);  // the largest last of each
  InParallel(shares, [&](unsigned share) {
    const std::size_t end = PartBound(count, shares, share + 1);
    for (std::size_t i = PartBound(count, shares, share); i < end; ++i) {
      share_reach[share] = std::max(share_reach[share], by_first_[i].last);
    }
  });
  std::vector<std::size_t> part_begin(shares + 1, count);
  part_begin[0] = 0;
  InParallel(shares, [&](unsigned share) {
    if (share == 0) return;
    Uint128 reach =
        *std::max_element(share_reach.begin(), share_reach.begin() + share);
    std::size_t i = PartBound(count, shares, share);
    while (i < count && reach >= by_first_[i].first) {
      reach = std::max(reach, by_first_[i].last);
      ++i;
    }
    part_begin[share] = i;
  });
  std::vector<Stretches> parts(shares);
  std::vector<char> nested(shares, 1);
  InParallel(shares, [&](unsigned part) {
    nested[part] = SweepNestedPart(part_begin[part], part_begin[part + 1],
                                   part == 0, parts[part]);
  });
  if (std::find(nested.begin(), nested.end(), 0) != nested.end()) {
    return false;
  }
  // A part's last stretch, of no range, begins after all of the part's
  // ranges end, where the next part's first may begin: that one then takes
  // its place.
  std::vector<Stretches*> joined;
  for (Stretches& part : parts) {
    if (part.first.empty()) continue;
    if (!joined.empty() && joined.back()->first.back() == part.first.front()) {
      joined.back()->first.pop_back();
      joined.back()->best.pop_back();
    }
    joined.push_back(&part);
  }
  if (joined.size() == 1) {
    stretches_ = std::move(*joined[0]);
    return true;
  }
  std::vector<std::span<const Uint128>> firsts;
  std::vector<std::span<const std::uint32_t>> bests;
  for (const Stretches* part : joined) {
    firsts.emplace_back(part->first);
    bests.emplace_back(part->best);
  }
  JoinInParallel(firsts, stretches_.first);
  JoinInParallel(bests, stretches_.best);
  return true;
}

bool Ipv6Lookup::SweepNestedPart(std::size_t begin, std::size_t end,
                                 bool from_the_start,
                                 Stretches& stretches) const {
  // Each range begins a stretch and may end one.
  stretches.first.reserve(2 * (end - begin) + 1);
  stretches.best.reserve(2 * (end - begin) + 1);
  // The ranges open, outermost first, and the best of each and those
  // around it: the innermost, but of equal ones the first.
  std::vector<const IndexedRange*> open;
  std::vector<std::uint32_t> best;
  if (from_the_start) stretches.Push(0, kNone);
  const auto close_before = [&](const Uint128* first) {
    while (!open.empty() && (first == nullptr || open.back()->last < *first)) {
      const Uint128 last = open.back()->last;
      open.pop_back();
      best.pop_back();
      if (last != kMaxUint128)
        stretches.Push(last + 1, best.empty() ? kNone : best.back());
    }
  };
  for (std::size_t i = begin; i < end; ++i) {
    const IndexedRange& range = by_first_[i];
    close_before(&range.first);
    if (!open.empty() && range.last > open.back()->last) return false;
    const bool inner =
        open.empty() ||
        range.last - range.first < open.back()->last - open.back()->first;
    best.push_back(inner ? range.index : best.back());
    open.push_back(&range);
    stretches.Push(range.first, best.back());
  }
  close_before(nullptr);
  return true;
}

void Ipv6Lookup::SweepOverlapping() {
  // A sweep over the ranges' starts and ends, the ranges that hold the
  // addresses swept kept by size, then by index.

  struct End {
    Uint128 after;     // the address after the range's last
    std::uint32_t at;  // in by_first_
  };
  std::vector<End> ends;
  for (std::uint32_t i = 0; i < by_first_.size(); ++i) {
    if (by_first_[i].last != kMaxUint128) {
      ends.push_back({by_first_[i].last + 1, i});
    }
  }
  std::sort(ends.begin(), ends.end(),
            [](const End& a, const End& b) { return a.after < b.after; });
  std::set<std::pair<Uint128, std::uint32_t>> holding;  // (size - 1, index)
  stretches_.Push(0, kNone);
  std::size_t next_start = 0;
  std::size_t next_end = 0;
  while (next_start < by_first_.size() || next_end < ends.size()) {
    // The next address where the ranges that hold it change.
    const bool starts_first =
        next_end == ends.size() ||
        (next_start < by_first_.size() &&
         by_first_[next_start].first <= ends[next_end].after);
    const Uint128 at =
        starts_first ? by_first_[next_start].first : ends[next_end].after;
    while (next_end < ends.size() && ends[next_end].after == at) {
      const IndexedRange& range = by_first_[ends[next_end].at];
      holding.erase({range.last - range.first, range.index});
      ++next_end;
    }
    while (next_start < by_first_.size() && by_first_[next_start].first == at) {
      const IndexedRange& range = by_first_[next_start];
      holding.insert({range.last - range.first, range.index});
      ++next_start;
    }
    stretches_.Push(at, holding.empty() ? kNone : holding.begin()->second);
  }
}

void Ipv6Lookup::Find(Ipv6Address address,
                      std::vector<std::uint32_t>& indexes) const {
  const Uint128 number = address.number();
  const auto after =
      std::upper_bound(by_first_.begin(), by_first_.end(), number,
                       [](Uint128 value, const IndexedRange& range) {
                         return value < range.first;
                       });
  const std::size_t begin = indexes.size();
  for (auto i = static_cast<std::size_t>(after - by_first_.begin()); i > 0;
       --i) {
    if (max_last_[i - 1] < number) break;
    if (by_first_[i - 1].last >= number) {
      indexes.push_back(by_first_[i - 1].index);
    }
  }
  std::sort(indexes.begin() + static_cast<std::ptrdiff_t>(begin),
            indexes.end());
}

std::optional<std::uint32_t> Ipv6Lookup::Best(Ipv6Address address) const {
  // The last stretch that begins at or before the address: stretch 0
  // begins at ::, so there is one. Those of the address's top 16 bits, and
  // the last before them, are searched by their high halves.
  const std::size_t top = address.high >> 48;
  const std::size_t from =
      stretch_of_top_[top] == 0 ? 0 : stretch_of_top_[top] - 1;
  const std::size_t to = stretch_of_top_[top + 1];
  std::size_t at = static_cast<std::size_t>(
      std::upper_bound(
          stretch_high_.begin() + static_cast<std::ptrdiff_t>(from),
          stretch_high_.begin() + static_cast<std::ptrdiff_t>(to),
          address.high) -
      stretch_high_.begin());
  // Those of the same high half begin after the address where their low
  // half is greater.
  while (at > 0 && stretch_high_[at - 1] == address.high &&
         stretch_low_[at - 1] > address.low) {
    --at;
  }
  const std::uint32_t best = stretches_.best[at - 1];
  if (best == kNone) return std::nullopt;
  return best;
}

}  // namespace kavrel
