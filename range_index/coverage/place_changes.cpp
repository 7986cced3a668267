#include "range_index/coverage/place_changes.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

#include "range_index/coverage/range_union.h"
#include "range_index/text/code_page.h"

namespace kavrel {
namespace {

// A place of the level compared: its parents, then its name.
using PlaceKey = std::pair<PlaceParents, std::string>;

// The union of each place of segment `by` that has records in `selection`,
// by its parents and name in UTF-8.
std::map<PlaceKey, std::vector<AddressRange>> UnionsByPlace(
    const RecordSelection& selection, Segment by) {
  std::map<PlaceKey, std::vector<AddressRange>> unions;
  const RangeList taken = selection.Taken();
  if (taken.empty()) return unions;
  const RecordList& records = selection.records();
  const CodePage code_page = records.code_page();
  for (std::string_view value : records.Values(by)) {
    const RecordSelection place = selection.Narrowed(by, value);
    const RangeList ranges = place.Taken();
    if (ranges.empty()) continue;
    // The parents that the records of this name lie in, by their bytes:
    // mostly one.
    std::set<std::pair<std::string_view, std::string_view>> parents;
    ranges.ForEachPosition([&](std::uint32_t position) {
      const RecordView record = records[position];
      parents.emplace(by != Segment::kDistrict ? record.district : "",
                      by == Segment::kCity ? record.region : "");
    });
    const std::string name = DecodeToUtf8(value, code_page);
    for (const auto& [district, region] : parents) {
      RecordSelection within = place;
      if (by != Segment::kDistrict) {
        within = within.Narrowed(Segment::kDistrict, district);
      }
      if (by == Segment::kCity) {
        within = within.Narrowed(Segment::kRegion, region);
      }
      unions[{
          {DecodeToUtf8(district, code_page), DecodeToUtf8(region, code_page)},
          name}] = MergeRanges(within.Taken()).merged;
    }
  }
  return unions;
}

// The places gone that were renamed, each to the new place it became: a
// place gone and one new, of the same parents and the same addresses (none
// empty), where no other place gone or new has those parents and
// addresses.
std::map<PlaceKey, PlaceKey> Renames(
    const std::map<PlaceKey, std::vector<AddressRange>>& gone,
    const std::map<PlaceKey, std::vector<AddressRange>>& arrived) {
  // Places with the same parents and the same first and last address are
  // compared in full.
  using Bucket = std::tuple<PlaceParents, std::uint32_t, std::uint32_t>;
  const auto bucket_of = [](const auto& entry) {
    const auto& [key, merged] = entry;
    return Bucket{key.first, merged.front().first, merged.back().last};
  };
  std::map<Bucket, std::vector<const PlaceKey*>> gone_by_bucket;
  for (const auto& entry : gone) {
    if (!entry.second.empty()) {
      gone_by_bucket[bucket_of(entry)].push_back(&entry.first);
    }
  }
  std::map<PlaceKey, PlaceKey> renames;
  std::map<PlaceKey, int> matches_of_gone;
  for (const auto& entry : arrived) {
    if (entry.second.empty()) continue;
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
                                       Segment by, const Collator& collator) {
  const auto old_unions = UnionsByPlace(old_records, by);
  const auto new_unions = UnionsByPlace(new_records, by);
  // The names of the places gone and new, each with its parents: a name
  // gone from one place and new in one other has moved.
  std::map<std::string, std::vector<PlaceParents>> gone;
  std::map<std::string, std::vector<PlaceParents>> arrived;
  for (const auto& [key, merged] : old_unions) {
    if (!new_unions.contains(key)) gone[key.second].push_back(key.first);
  }
  for (const auto& [key, merged] : new_unions) {
    if (!old_unions.contains(key)) arrived[key.second].push_back(key.first);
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
  std::map<PlaceKey, std::vector<AddressRange>> gone_still;
  std::map<PlaceKey, std::vector<AddressRange>> arrived_still;
  for (const auto& [key, merged] : old_unions) {
    if (!new_unions.contains(key) && moved_from(key) == nullptr) {
      gone_still.emplace(key, merged);
    }
  }
  for (const auto& [key, merged] : new_unions) {
    if (!old_unions.contains(key) && moved_from(key) == nullptr) {
      arrived_still.emplace(key, merged);
    }
  }
  const std::map<PlaceKey, PlaceKey> renamed_to =
      Renames(gone_still, arrived_still);
  std::map<PlaceKey, PlaceKey> renamed_from;
  for (const auto& [from, to] : renamed_to) renamed_from.emplace(to, from);

  std::vector<PlaceChange> changes;
  const std::vector<AddressRange> none;
  const auto add = [&](const PlaceKey& key, const PlaceKey& old_key, bool moved,
                       bool renamed) {
    const auto in_old = old_unions.find(old_key);
    const auto in_new = new_unions.find(key);
    const auto& was = in_old != old_unions.end() ? in_old->second : none;
    const auto& is = in_new != new_unions.end() ? in_new->second : none;
    PlaceChange change;
    change.place = key.second;
    change.parents = key.first;
    change.in_old = in_old != old_unions.end();
    change.in_new = in_new != new_unions.end();
    change.moved = moved;
    if (moved) change.moved_from = old_key.first;
    change.renamed = renamed;
    if (renamed) change.renamed_from = old_key.second;
    change.gained = SubtractRanges(is, was);
    change.lost = SubtractRanges(was, is);
    change.gained_addresses = AddressesOf(change.gained);
    change.lost_addresses = AddressesOf(change.lost);
    if (change.changed()) changes.push_back(std::move(change));
  };
  for (const auto& [key, merged] : old_unions) {
    // A place that moved or was renamed is said once, where it went.
    if (!new_unions.contains(key) &&
        (moved_from(key) != nullptr || renamed_to.contains(key))) {
      continue;
    }
    add(key, key, false, false);
  }
  for (const auto& [key, merged] : new_unions) {
    if (old_unions.contains(key)) continue;
    if (const PlaceParents* from = moved_from(key)) {
      add(key, {*from, key.second}, true, false);
    } else if (const auto from_name = renamed_from.find(key);
               from_name != renamed_from.end()) {
      add(key, from_name->second, false, true);
    } else {
      add(key, key, false, false);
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
