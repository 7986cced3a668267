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
  std::partial_sum(counts.begin(), counts.end(), class_start.begin() + 1);
  return class_start;
}

}  // namespace

std::vector<size_t> DistributeInPlace(ParsedLines& lines,
                                      const PlaceClasses& classes) {
  std::vector<size_t> counts(classes.places_in.size(), 0);
  for (const RawRecord& record : lines.records) {
    ++counts[classes.class_of[record.place]];
  }
  const std::vector<size_t> class_start = ClassStarts(counts);
  std::vector<size_t> next(class_start.begin(), class_start.end() - 1);
  RawRecord* records = lines.records.data();
  for (size_t c = 0; c < counts.size(); ++c) {
    while (next[c] < class_start[c + 1]) {
      const std::uint32_t target = classes.class_of[records[next[c]].place];
      if (target == c) {
        ++next[c];
      } else {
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
  const size_t count = lines.records.size();
  const RawRecord* const records = lines.records.data();
  const unsigned parts = ParallelWidth();
  std::vector<std::vector<size_t>> next(parts);
  InParallel(parts, [&](unsigned part) {
    std::vector<size_t>& counts = next[part];
    counts.assign(class_count, 0);
    const size_t end = PartBound(count, parts, part + 1);
    for (size_t i = PartBound(count, parts, part); i < end; ++i) {
      ++counts[classes.class_of[records[i].place]];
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
      part_counts[c] = at;
      at += part_count;
    }
  }
  room.resize(count);
  RawRecord* const to = room.data();
  InParallel(parts, [&](unsigned part) {
    std::vector<size_t>& at = next[part];
    const size_t end = PartBound(count, parts, part + 1);
    for (size_t i = PartBound(count, parts, part); i < end; ++i) {
      to[at[classes.class_of[records[i].place]]++] = records[i];
    }
  });
  lines.records.swap(room);
  return class_start;
}

}  // namespace kavrel
