#include "range_index/records/record_order.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "range_index/base/in_parallel.h"
#include "range_index/records/keyed_record_sort.h"
#include "range_index/records/packed_record_sort.h"
#include "range_index/records/place_classes.h"
#include "range_index/records/record_distribution.h"

namespace kavrel {

std::string PlacePrefix(const ParsedLines& lines, std::uint32_t place) {
  std::string prefix;
  AssignPlacePrefix(lines, place, prefix);
  return prefix;
}

void AssignPlacePrefix(const ParsedLines& lines, std::uint32_t place,
                       std::string& prefix) {
  const PlaceNames names = lines.NamesOf(place);
  prefix.clear();
  prefix.reserve(names.district.size() + names.region.size() +
                 names.city.size() + 3);
  prefix.append(names.district).append(":");
  prefix.append(names.region).append(":");
  prefix.append(names.city).append(":");
}

namespace {

struct Bucket {
  size_t begin;
  size_t end;
  // One place's records whose ranges all pack sort as numbers. Records of
  // several places (that differ in case or accents alone), or with ranges
  // that do not pack, sort mostly so: those of the place with the most
  // records. Without a packed order, all sort by collation keys.
  enum class Kind { kPacked, kMostlyPacked, kKeyed } kind;
  std::uint32_t main_place = 0;
};

// Room for sorting the records of a bucket: the list's own room when the
// records were distributed through one, else a thread's own, grown to its
// largest bucket.
class SortScratch {
 public:
  // `list_room`: room for as many records as the list has, or null.
  explicit SortScratch(RawRecord* list_room) : list_room_(list_room) {}

  // Room for the `count` records from `begin` on.
  RawRecord* For(size_t begin, size_t count) {
    if (list_room_ != nullptr) return list_room_ + begin;
    if (own_.size() < count) own_ = std::vector<RawRecord>(count);
    return own_.data();
  }

 private:
  RawRecord* list_room_;
  std::vector<RawRecord> own_;
};

// How each class of places is to be sorted.
std::vector<Bucket> PlanBuckets(const ParsedLines& lines,
                                const PlaceClasses& classes,
                                const std::vector<size_t>& class_start,
                                bool packed_order) {
  std::vector<Bucket> buckets;
  for (size_t c = 0; c < classes.places_in.size(); ++c) {
    Bucket bucket{class_start[c], class_start[c + 1], Bucket::Kind::kKeyed};
    if (bucket.end - bucket.begin < 2) continue;
    const RawRecord* const begin = lines.records.data() + bucket.begin;
    const RawRecord* const end = lines.records.data() + bucket.end;
    if (packed_order && classes.places_in[c] == 1) {
      // Most files hold no range that does not pack: then all records are
      // packed, and need not be read to know it.
      const bool all_packed = lines.odd_spans.empty() ||
                              std::all_of(begin, end, [](const RawRecord& r) {
                                return r.packed();
                              });
      bucket.kind =
          all_packed ? Bucket::Kind::kPacked : Bucket::Kind::kMostlyPacked;
      bucket.main_place = begin->place;
    } else if (packed_order) {
      std::unordered_map<std::uint32_t, size_t> records_of;
      for (const RawRecord* r = begin; r < end; ++r) ++records_of[r->place];
      bucket.kind = Bucket::Kind::kMostlyPacked;
      bucket.main_place = std::max_element(records_of.begin(), records_of.end(),
                                           [](const auto& a, const auto& b) {
                                             return a.second < b.second;
                                           })
                              ->first;
    }
    buckets.push_back(bucket);
  }
  return buckets;
}

// Sorts each bucket: packed ones shared out between several threads, the
// others (which use the collator) on this one after its share. `list_room`
// is room for as many records as the list has, or null.
void SortBuckets(ParsedLines& lines, const Collator& collator,
                 const std::vector<Bucket>& buckets, RawRecord* list_room) {
  std::vector<Bucket> packed;
  size_t packed_records = 0;
  for (const Bucket& bucket : buckets) {
    if (bucket.kind != Bucket::Kind::kPacked) continue;
    packed.push_back(bucket);
    packed_records += bucket.end - bucket.begin;
  }
  RawRecord* records = lines.records.data();
  // Each thread takes the buckets that follow the last one's, until it has
  // its share of the records.
  const unsigned parts = ParallelWidth();
  std::vector<size_t> first_bucket = {0};
  for (size_t i = 0, sum = 0; i < packed.size(); ++i) {
    sum += packed[i].end - packed[i].begin;
    if (first_bucket.size() < parts &&
        sum >= PartBound(packed_records, parts,
                         static_cast<unsigned>(first_bucket.size()))) {
      first_bucket.push_back(i + 1);
    }
  }
  while (first_bucket.size() <= parts) first_bucket.push_back(packed.size());
  SortScratch scratch(list_room);
  InParallel(parts, [&](unsigned part) {
    std::optional<SortScratch> own_scratch;
    if (part != 0) own_scratch.emplace(list_room);
    SortScratch& mine = part == 0 ? scratch : *own_scratch;
    for (size_t i = first_bucket[part]; i < first_bucket[part + 1]; ++i) {
      const Bucket& bucket = packed[i];
      SortPacked(records + bucket.begin, records + bucket.end,
                 mine.For(bucket.begin, bucket.end - bucket.begin));
    }
  });
  for (const Bucket& bucket : buckets) {
    if (bucket.kind == Bucket::Kind::kMostlyPacked) {
      SortMostlyPacked(lines, collator, bucket.main_place,
                       records + bucket.begin, records + bucket.end,
                       scratch.For(bucket.begin, bucket.end - bucket.begin));
    } else if (bucket.kind == Bucket::Kind::kKeyed) {
      SortByCollationKeys(lines, collator, records + bucket.begin,
                          records + bucket.end);
    }
  }
}

}  // namespace

void SortRecords(ParsedLines& lines, const Collator& collator) {
  const PlaceClasses classes = ClassifyPlaces(lines, collator);
  // The array the records were distributed from, as the sorts' scratch.
  UnfilledLargeVector<RawRecord> room;
  const bool through_room = lines.record_count() >= kOutOfPlaceFrom;
  const std::vector<size_t> class_start =
      through_room ? DistributeThroughRoom(lines, classes, room)
                   : DistributeInPlace(lines, classes);
  SortBuckets(lines, collator,
              PlanBuckets(lines, classes, class_start,
                          PackedOrderIsCollationOrder(collator)),
              through_room ? room.data() : nullptr);
  if (classes.has_colon_class) {
    // The records of places with colons in their names go in among the
    // others one by one.
    RawRecord* records = lines.records.data();
    MergeInRecordOrder(lines, collator, records,
                       records + class_start[class_start.size() - 2],
                       records + lines.records.size());
  }
}

}  // namespace kavrel
