/*
 * Groups records by class with a counting sort: it counts the records of each class, sums the
 * counts into start positions, and moves each record into its class's span. One way swaps within
 * the array, which does not keep the file order within a class; the other copies in parts, on
 * several threads, and keeps it. Both return one entry more than there are classes, so class c
 * runs from entry c up to entry c + 1.
 */
#include "range_index/records/record_distribution.h"

#include <algorithm>
#include <numeric>

#include "range_index/base/in_parallel.h"

namespace kavrel {
namespace {

// Where each class starts, and the end, for records counted by class in
// `counts`.
std::vector<size_t> ClassStarts(const std::vector<size_t>& counts) {
  std::vector<size_t> class_start(counts.size() + 1, 0);
  // The sums are written one entry further on: counts 3, 0, 2 give 0, 3, 3, 5, and the empty class
  // starts where it ends.
  std::partial_sum(counts.begin(), counts.end(), class_start.begin() + 1);
  return class_start;
}

}  // namespace

std::vector<size_t> DistributeInPlace(ParsedLines& lines,
                                      const PlaceClasses& classes) {
  lines.JoinPending();
  std::vector<size_t> counts(classes.places_in.size(), 0);
  for (const RawRecord& record : lines.records) {
    ++counts[classes.class_of[record.place]];
  }
  const std::vector<size_t> class_start = ClassStarts(counts);
  // Records of class c before next[c] are already in their span; the rest of the span is still to
  // be looked at.
  std::vector<size_t> next(class_start.begin(), class_start.end() - 1);
  RawRecord* records = lines.records.data();
  for (size_t c = 0; c < counts.size(); ++c) {
    while (next[c] < class_start[c + 1]) {
      const std::uint32_t target = classes.class_of[records[next[c]].place];
      if (target == c) {
        ++next[c];
      } else {
        // Here next[c] stays, because the record swapped in has not been looked at yet. With
        // classes 1, 0, 1, 0 the first record is swapped with the third, then with the fourth,
        // which gives 0, 0, 1, 1.
        std::swap(records[next[c]], records[next[target]++]);
      }
    }
  }
  return class_start;
}

std::vector<size_t> DistributeThroughRoom(
    ParsedLines& lines, const PlaceClasses& classes,
    UnfilledLargeVector<RawRecord>& room) {
  const size_t class_count = classes.places_in.size();
  const size_t count = lines.record_count();
  // The parts that the threads take: the joined records in shares when none
  // are pending, else each pending part and the joined records before them.
  struct Source {
    const RawRecord* begin;
    const RawRecord* end;
    const PendingRecords* pending;  // null for joined records
  };
  std::vector<Source> sources;
  const RawRecord* const joined = lines.records.data();
  const size_t joined_count = lines.records.size();
  if (lines.pending.empty()) {
    const unsigned parts = ParallelWidth();
    for (unsigned part = 0; part < parts; ++part) {
      sources.push_back({joined + PartBound(joined_count, parts, part),
                         joined + PartBound(joined_count, parts, part + 1),
                         nullptr});
    }
  } else {
    // The order of the sources decides the order within each class, so the joined records come
    // first and the pending parts follow in theirs.
    sources.push_back({joined, joined + joined_count, nullptr});
    for (const PendingRecords& part : lines.pending) {
      sources.push_back({part.records.data(),
                         part.records.data() + part.records.size(), &part});
    }
  }
  const auto parts = static_cast<unsigned>(sources.size());
  // A pending record carries a place number of its own part, which has to be translated before it
  // can index class_of.
  const auto place_of = [&](const Source& source, const RawRecord& record) {
    return source.pending != nullptr ? source.pending->place_of[record.place]
                                     : record.place;
  };
  std::vector<std::vector<size_t>> next(parts);
  InParallel(parts, [&](unsigned part) {
    std::vector<size_t>& counts = next[part];
    counts.assign(class_count, 0);
    const Source& source = sources[part];
    for (const RawRecord* r = source.begin; r != source.end; ++r) {
      ++counts[classes.class_of[place_of(source, *r)]];
    }
  });
  std::vector<size_t> counts(class_count, 0);
  for (const std::vector<size_t>& part_counts : next) {
    for (size_t c = 0; c < class_count; ++c) counts[c] += part_counts[c];
  }
  const std::vector<size_t> class_start = ClassStarts(counts);
  // Each part's records of a class go after those of the parts before.
  for (size_t c = 0; c < class_count; ++c) {
    size_t at = class_start[c];
    for (std::vector<size_t>& part_counts : next) {
      const size_t part_count = part_counts[c];
      // The count gives way to the part's first position in the class: with a start of 10 and
      // counts of 2 and 3, the parts write from 10 and from 12.
      part_counts[c] = at;
      at += part_count;
    }
  }
  UnfilledLargeVector<RawRecord> distributed(count);
  RawRecord* const to = distributed.data();
  InParallel(parts, [&](unsigned part) {
    std::vector<size_t>& at = next[part];
    const Source& source = sources[part];
    for (const RawRecord* r = source.begin; r != source.end; ++r) {
      const RawRecord record =
          source.pending != nullptr ? source.pending->Renumbered(*r) : *r;
      // The parts need no lock: each moves its own cursors, and their stretches of a class do not
      // overlap.
      to[at[classes.class_of[record.place]]++] = record;
    }
  });
  // The sources point into the pending parts, so these can go only after the copying.
  lines.pending.clear();
  // The joined records' array keeps its room: what it lacks of `count` is
  // added without copying what it held.
  room.swap(lines.records);
  room.clear();
  room.resize(count);
  lines.records.swap(distributed);
  return class_start;
}

}  // namespace kavrel
