#include "range_index/coverage/place_changes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <map>
#include <set>
#include <span>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "range_index/addresses/interval_union.h"
#include "range_index/base/grouped_by_key.h"
#include "range_index/base/in_parallel.h"
#include "range_index/base/keyed_hash.h"
#include "range_index/coverage/range_union.h"
#include "range_index/text/code_page.h"

namespace kavrel {
namespace {

// A place of the level compared: its parents, then its name.
using PlaceKey = std::pair<PlaceParents, std::string>;

// The addresses of a place in one version, each family merged.
struct PlaceUnion {
  std::vector<AddressRange> ipv4;
  std::vector<Ipv6Range> ipv6;
  friend bool operator==(const PlaceUnion&, const PlaceUnion&) = default;
};

using Unions = std::map<PlaceKey, PlaceUnion>;

// The names, as the file's bytes, of a place of the level compared:
// district, region (empty above the level) and its own.
struct PlaceBytes {
  std::string_view district;
  std::string_view region;
  std::string_view name;
  friend bool operator==(const PlaceBytes&, const PlaceBytes&) = default;
};

// Keyed, as the names are a file's (see KeyedHash).
struct PlaceBytesHash {
  std::size_t operator()(const PlaceBytes& place) const {
    return (KeyedHash(place.district) * 31 + KeyedHash(place.region)) * 31 +
           KeyedHash(place.name);
  }
};

// The IPv4 unions of each place of segment `by` that has records in
// `selection`, into `unions`: the records taken go, in one pass on all
// threads, to the places compared that they lie in (places that differ
// below the level, or in their countries alone, are one here), whose
// ranges are then merged, all places at once.
void AddIpv4Unions(const RecordSelection& selection, Segment by,
                   Unions& unions) {
  const RangeList taken = selection.Taken();
  if (taken.empty()) return;
  const RecordList& records = selection.records();
  // The place compared of each place number.
  constexpr std::uint32_t kNoPlace = UINT32_MAX;
  std::vector<std::uint32_t> compared_of(records.place_count(), kNoPlace);
  std::vector<PlaceBytes> compared;
  std::unordered_map<PlaceBytes, std::uint32_t, PlaceBytesHash> numbers;
  for (std::uint32_t place = 0; place < compared_of.size(); ++place) {
    const PlaceNames names = records.NamesOfPlace(place);
    const PlaceBytes bytes{
        by != Segment::kDistrict ? names.district : std::string_view(),
        by == Segment::kCity ? names.region : std::string_view(),
        by == Segment::kDistrict ? names.district
        : by == Segment::kRegion ? names.region
                                 : names.city};
    const auto [at, added] =
        numbers.try_emplace(bytes, static_cast<std::uint32_t>(compared.size()));
    if (added) compared.push_back(bytes);
    compared_of[place] = at->second;
  }
  // The ranges of the records taken, by place compared; a part's records
  // also mark the places they meet (a place of records with no range is a
  // place, without addresses).
  const unsigned parts = PartsFor(taken.size(), std::size_t{1} << 16);
  std::vector<std::vector<char>> met(parts,
                                     std::vector<char>(compared.size(), 0));
  std::vector<AddressRange> ranges;
  const std::vector<std::size_t> starts = GroupByKey(
      parts, compared.size(),
      [&](unsigned part, const auto& emit) {
        RangeBuffer buffer;
        taken.ForEachPositionIn(
            PartBound(taken.size(), parts, part),
            PartBound(taken.size(), parts, part + 1),
            [&](std::uint32_t position) {
              const std::uint32_t place =
                  compared_of[records.PlaceOf(position)];
              met[part][place] = 1;
              if (const auto range = taken.AddressRangeOf(position, buffer)) {
                emit(place, *range);
              }
            });
      },
      ranges);
  // Each place's union, the places shared out in turn.
  std::vector<std::vector<AddressRange>> merged(compared.size());
  std::atomic<std::size_t> next_place{0};
  constexpr std::size_t kPlacesATurn = 256;
  InParallel(PartsFor(compared.size(), kPlacesATurn), [&](unsigned) {
    for (std::size_t first;
         (first = next_place.fetch_add(kPlacesATurn)) < compared.size();) {
      const std::size_t end = std::min(compared.size(), first + kPlacesATurn);
      for (std::size_t place = first; place < end; ++place) {
        const auto begin = ranges.begin() + starts[place];
        const auto last = ranges.begin() + starts[place + 1];
        std::sort(begin, last,
                  [](const AddressRange& a, const AddressRange& b) {
                    return a.first < b.first;
                  });
        AppendMerged(std::span(begin, last), merged[place]);
      }
    }
  });
  // Into the map in its order, each after the one before.
  const CodePage code_page = records.code_page();
  std::vector<std::pair<PlaceKey, std::size_t>> keyed;
  for (std::size_t place = 0; place < compared.size(); ++place) {
    if (std::none_of(met.begin(), met.end(), [place](const auto& of_part) {
          return of_part[place] != 0;
        })) {
      continue;
    }
    const PlaceBytes& bytes = compared[place];
    keyed.push_back({{{DecodeToUtf8(bytes.district, code_page),
                       DecodeToUtf8(bytes.region, code_page)},
                      DecodeToUtf8(bytes.name, code_page)},
                     place});
  }
  std::sort(keyed.begin(), keyed.end());
  for (auto& [key, place] : keyed) {
    unions.emplace_hint(unions.end(), std::move(key), PlaceUnion{})
        ->second.ipv4 = std::move(merged[place]);
  }
}

// The IPv6 unions of each place of segment `by` that has IPv6 ranges in
// `selection`, into `unions`.
void AddIpv6Unions(const RecordSelection& selection, Segment by,
                   Unions& unions) {
  const std::vector<bool>& taken = selection.Ipv6PlacesTaken();
  if (taken.empty()) return;
  const RecordList& records = selection.records();
  const CodePage code_page = records.code_page();
  // The places of one name within one parents are one place here: their
  // ranges are gathered, then merged.
  std::map<PlaceKey, std::vector<Ipv6Range>> ranges;
  for (std::uint32_t place = 0; place < taken.size(); ++place) {
    const std::span<const Ipv6Range> of_place =
        records.ipv6().RangesOfPlace(place);
    if (!taken[place] || of_place.empty()) continue;
    const PlaceNames names = records.NamesOfPlace(place);
    const std::string_view name = by == Segment::kDistrict ? names.district
                                  : by == Segment::kRegion ? names.region
                                                           : names.city;
    PlaceKey key{
        {by != Segment::kDistrict ? DecodeToUtf8(names.district, code_page)
                                  : "",
         by == Segment::kCity ? DecodeToUtf8(names.region, code_page) : ""},
        DecodeToUtf8(name, code_page)};
    std::vector<Ipv6Range>& gathered = ranges[std::move(key)];
    gathered.insert(gathered.end(), of_place.begin(), of_place.end());
  }
  for (auto& [key, gathered] : ranges) {
    unions[key].ipv6 = MergeIpv6Ranges(std::move(gathered));
  }
}

// The unions of each place of segment `by` that has addresses of
// `families` in `selection`, by its parents and name in UTF-8.
Unions UnionsByPlace(const RecordSelection& selection, Segment by,
                     AddressFamilies families) {
  Unions unions;
  if (families != AddressFamilies::kIpv6) {
    AddIpv4Unions(selection, by, unions);
  }
  if (families != AddressFamilies::kIpv4) {
    AddIpv6Unions(selection, by, unions);
  }
  return unions;
}

// The places gone that were renamed, each to the new place it became: a
// place gone and one new, of the same parents and the same addresses (not
// none), where no other place gone or new has those parents and
// addresses.
std::map<PlaceKey, PlaceKey> Renames(const Unions& gone,
                                     const Unions& arrived) {
  // Places with the same parents and the same first and last address of
  // each family are compared in full.
  using Bucket =
      std::tuple<PlaceParents, std::uint32_t, std::uint32_t, Uint128, Uint128>;
  const auto bucket_of = [](const auto& entry) {
    const PlaceUnion& place = entry.second;
    Bucket bucket{entry.first.first, 0, 0, 0, 0};
    if (!place.ipv4.empty()) {
      std::get<1>(bucket) = place.ipv4.front().first;
      std::get<2>(bucket) = place.ipv4.back().last;
    }
    if (!place.ipv6.empty()) {
      std::get<3>(bucket) = place.ipv6.front().first.number();
      std::get<4>(bucket) = place.ipv6.back().last.number();
    }
    return bucket;
  };
  const auto has_addresses = [](const PlaceUnion& place) {
    return !place.ipv4.empty() || !place.ipv6.empty();
  };
  std::map<Bucket, std::vector<const PlaceKey*>> gone_by_bucket;
  for (const auto& entry : gone) {
    if (has_addresses(entry.second)) {
      gone_by_bucket[bucket_of(entry)].push_back(&entry.first);
    }
  }
  std::map<PlaceKey, PlaceKey> renames;
  std::map<PlaceKey, int> matches_of_gone;
  for (const auto& entry : arrived) {
    if (!has_addresses(entry.second)) continue;
    const auto candidates = gone_by_bucket.find(bucket_of(entry));
    if (candidates == gone_by_bucket.end()) continue;
    const PlaceKey* match = nullptr;
    int matches = 0;
    for (const PlaceKey* old_key : candidates->second) {
      if (gone.at(*old_key) == entry.second) {
        match = old_key;
        ++matches;
      }
    }
    if (matches == 0) continue;
    ++matches_of_gone[*match];
    if (matches == 1) renames.emplace(*match, entry.first);
  }
  // A place gone that two new ones match was split or copied, not renamed.
  std::erase_if(renames, [&](const auto& rename) {
    return matches_of_gone[rename.first] != 1;
  });
  return renames;
}

std::uint64_t AddressesOf(const std::vector<AddressRange>& merged) {
  std::uint64_t addresses = 0;
  for (const AddressRange& range : merged) addresses += range.size();
  return addresses;
}

}  // namespace

std::vector<PlaceChange> ComparePlaces(const RecordSelection& old_records,
                                       const RecordSelection& new_records,
                                       Segment by, const Collator& collator,
                                       AddressFamilies families) {
  // The two versions' unions at once.
  std::future<Unions> old_made = std::async(std::launch::async, [&] {
    return UnionsByPlace(old_records, by, families);
  });
  const Unions new_unions = UnionsByPlace(new_records, by, families);
  const Unions old_unions = old_made.get();
  // One pass over both versions' places, in their common order: each old
  // one with the new one of the same key (or none), and the new ones alone.
  using Entry = Unions::value_type;
  std::vector<std::pair<const Entry*, const Entry*>> old_entries;
  std::vector<const Entry*> new_only;
  {
    const auto less = old_unions.key_comp();
    auto was = old_unions.begin();
    auto is = new_unions.begin();
    while (was != old_unions.end() || is != new_unions.end()) {
      if (is == new_unions.end() ||
          (was != old_unions.end() && less(was->first, is->first))) {
        old_entries.emplace_back(&*was++, nullptr);
      } else if (was == old_unions.end() || less(is->first, was->first)) {
        new_only.push_back(&*is++);
      } else {
        old_entries.emplace_back(&*was++, &*is++);
      }
    }
  }
  // The names of the places gone and new, each with its parents: a name
  // gone from one place and new in one other has moved.
  std::map<std::string, std::vector<PlaceParents>> gone;
  std::map<std::string, std::vector<PlaceParents>> arrived;
  for (const auto& [entry, in_new] : old_entries) {
    if (in_new == nullptr)
      gone[entry->first.second].push_back(entry->first.first);
  }
  for (const Entry* entry : new_only) {
    arrived[entry->first.second].push_back(entry->first.first);
  }
  const auto moved_from = [&](const PlaceKey& key) -> const PlaceParents* {
    const auto from = gone.find(key.second);
    const auto to = arrived.find(key.second);
    if (from == gone.end() || to == arrived.end() || from->second.size() != 1 ||
        to->second.size() != 1) {
      return nullptr;
    }
    return &from->second.front();
  };
  // The places gone and new that did not move, and which of them were
  // renamed.
  Unions gone_still;
  Unions arrived_still;
  for (const auto& [entry, in_new] : old_entries) {
    if (in_new == nullptr && moved_from(entry->first) == nullptr) {
      gone_still.insert(*entry);
    }
  }
  for (const Entry* entry : new_only) {
    if (moved_from(entry->first) == nullptr) arrived_still.insert(*entry);
  }
  const std::map<PlaceKey, PlaceKey> renamed_to =
      Renames(gone_still, arrived_still);
  std::map<PlaceKey, PlaceKey> renamed_from;
  for (const auto& [from, to] : renamed_to) renamed_from.emplace(to, from);

  std::vector<PlaceChange> changes;
  const PlaceUnion none;
  // The change of the place `key` of the new version (or the old, where it
  // is gone), whose addresses were `was` (null: none) and are `is`.
  const auto add = [&](const PlaceKey& key, const PlaceKey& old_key,
                       const PlaceUnion* was, const PlaceUnion* is, bool moved,
                       bool renamed) {
    PlaceChange change;
    change.place = key.second;
    change.parents = key.first;
    change.in_old = was != nullptr;
    change.in_new = is != nullptr;
    change.moved = moved;
    if (moved) change.moved_from = old_key.first;
    change.renamed = renamed;
    if (renamed) change.renamed_from = old_key.second;
    if (was == nullptr) was = &none;
    if (is == nullptr) is = &none;
    change.gained = SubtractRanges(is->ipv4, was->ipv4);
    change.lost = SubtractRanges(was->ipv4, is->ipv4);
    change.gained_addresses = AddressesOf(change.gained);
    change.lost_addresses = AddressesOf(change.lost);
    change.ipv6_gained = SubtractIpv6Ranges(is->ipv6, was->ipv6);
    change.ipv6_lost = SubtractIpv6Ranges(was->ipv6, is->ipv6);
    change.ipv6_gained_coverage = CoverageOfIpv6(change.ipv6_gained);
    change.ipv6_lost_coverage = CoverageOfIpv6(change.ipv6_lost);
    if (change.changed()) changes.push_back(std::move(change));
  };
  for (const auto& [entry, in_new] : old_entries) {
    const PlaceKey& key = entry->first;
    if (in_new != nullptr) {
      // Most places keep their addresses.
      if (in_new->second != entry->second) {
        add(key, key, &entry->second, &in_new->second, false, false);
      }
      continue;
    }
    // A place that moved or was renamed is said once, where it went.
    if (moved_from(key) != nullptr || renamed_to.contains(key)) continue;
    add(key, key, &entry->second, nullptr, false, false);
  }
  for (const Entry* entry : new_only) {
    const PlaceKey& key = entry->first;
    if (const PlaceParents* from = moved_from(key)) {
      const PlaceKey old_key{*from, key.second};
      add(key, old_key, &old_unions.at(old_key), &entry->second, true, false);
    } else if (const auto from_name = renamed_from.find(key);
               from_name != renamed_from.end()) {
      add(key, from_name->second, &old_unions.at(from_name->second),
          &entry->second, false, true);
    } else {
      add(key, key, nullptr, &entry->second, false, false);
    }
  }
  // In the lists' order, by name, then by parents.
  struct Keyed {
    std::array<std::u16string, 3> texts;  // name, district, region
    PlaceChange change;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(changes.size());
  for (PlaceChange& change : changes) {
    keyed.push_back({{DecodeToUtf16(change.place, CodePage::kUtf8),
                      DecodeToUtf16(change.parents.district, CodePage::kUtf8),
                      DecodeToUtf16(change.parents.region, CodePage::kUtf8)},
                     std::move(change)});
  }
  std::stable_sort(
      keyed.begin(), keyed.end(), [&collator](const Keyed& a, const Keyed& b) {
        for (std::size_t i = 0; i < 3; ++i) {
          const int order = collator.Compare(a.texts[i], b.texts[i]);
          if (order != 0) return order < 0;
        }
        return a.texts < b.texts;
      });
  changes.clear();
  for (Keyed& entry : keyed) changes.push_back(std::move(entry.change));
  return changes;
}

}  // namespace kavrel
