#include "range_index/coverage/place_changes.h"

#include <algorithm>
#include <map>

#include "range_index/coverage/range_union.h"
#include "range_index/text/code_page.h"

namespace kavrel {
namespace {

// The union of each place of segment `by` that has records in `selection`,
// by the place's name in UTF-8.
std::map<std::string, std::vector<AddressRange>> UnionsByPlace(
    const RecordSelection& selection, Segment by) {
  std::map<std::string, std::vector<AddressRange>> unions;
  const RangeList taken = selection.Taken();
  if (taken.empty()) return unions;
  const RecordList& records = selection.records();
  for (std::string_view value : records.Values(by)) {
    const RecordSelection place = selection.Narrowed(by, value);
    const RangeList ranges = place.Taken();
    if (ranges.empty()) continue;
    unions[DecodeToUtf8(value, records.code_page())] =
        MergeRanges(ranges).merged;
  }
  return unions;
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
  std::vector<PlaceChange> changes;
  const std::vector<AddressRange> none;
  const auto add = [&](const std::string& place) {
    const auto in_old = old_unions.find(place);
    const auto in_new = new_unions.find(place);
    const auto& was = in_old != old_unions.end() ? in_old->second : none;
    const auto& is = in_new != new_unions.end() ? in_new->second : none;
    PlaceChange change;
    change.place = place;
    change.in_old = in_old != old_unions.end();
    change.in_new = in_new != new_unions.end();
    change.gained = SubtractRanges(is, was);
    change.lost = SubtractRanges(was, is);
    change.gained_addresses = AddressesOf(change.gained);
    change.lost_addresses = AddressesOf(change.lost);
    if (change.changed()) changes.push_back(std::move(change));
  };
  for (const auto& [place, merged] : old_unions) add(place);
  for (const auto& [place, merged] : new_unions) {
    if (!old_unions.contains(place)) add(place);
  }
  // In the lists' order.
  std::vector<std::pair<std::u16string, PlaceChange>> keyed;
  keyed.reserve(changes.size());
  for (PlaceChange& change : changes) {
    keyed.emplace_back(DecodeToUtf16(change.place, CodePage::kUtf8),
                       std::move(change));
  }
  std::stable_sort(
      keyed.begin(), keyed.end(), [&collator](const auto& a, const auto& b) {
        const int order = collator.Compare(a.first, b.first);
        return order != 0 ? order < 0 : a.second.place < b.second.place;
      });
  changes.clear();
  for (auto& [key, change] : keyed) changes.push_back(std::move(change));
  return changes;
}

}  // namespace kavrel
