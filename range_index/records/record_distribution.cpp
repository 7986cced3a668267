/*
 * Groups records by class with a counting sort: count each class, turn the counts into span
 * starts, then move each record to the next free slot of its class. One way swaps within the list
 * and loses the order inside a class; the other copies through a second array on two threads and
 * keeps it. Both find a record's class through its place, so class_of must cover the place of
 * every record.
 */
#include "range_index/records/record_distribution.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "range_index/base/two_threads.h"

namespace kavrel {
namespace {

// Where each class starts, and the end, for records counted by class in
// `counts`.
std::vector<size_t> ClassStarts(const std::vector<size_t>& counts) {
  // The leading zero makes entry c the start of class c: counts {2, 0, 3} give {0, 2, 2, 5}, and
  // an empty class starts where it ends.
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
    // The slots of class c before next[c] are settled. A record of another class is swapped into
    // that class's next slot, and the one that comes back is tested in turn: classes 1 0 1 0 take
    // two swaps at slot 0, with slots 2 and 3, to become 0 0 1 1.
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

std::vector<size_t> DistributeThroughRoom(ParsedLines& lines,
                                          const PlaceClasses& classes,
                                          RawRecord* room) {
  const size_t class_count = classes.places_in.size();
  const size_t count = lines.records.size();
  RawRecord* const records = lines.records.data();
  const std::array<size_t, 3> halves = {0, count / 2, count};
  std::array<std::vector<size_t>, 2> next;
  InTwoThreads([&](int half) {
    std::vector<size_t>& counts = next[half];
    counts.assign(class_count, 0);
    for (size_t i = halves[half]; i < halves[half + 1]; ++i) {
      ++counts[classes.class_of[records[i].place]];
    }
  });
  std::vector<size_t> counts(class_count);
  for (size_t c = 0; c < class_count; ++c) counts[c] = next[0][c] + next[1][c];
  const std::vector<size_t> class_start = ClassStarts(counts);
  for (size_t c = 0; c < class_count; ++c) {
    // Set before next[0][c] is overwritten, as it needs the first half's count. With a class start
    // of 10 and a count of 3 there, the halves write from 10 and from 13: they share no slot, and
    // the first half's records stay ahead.
    next[1][c] = class_start[c] + next[0][c];
    next[0][c] = class_start[c];
  }
  InTwoThreads([&](int half) {
    std::vector<size_t>& to = next[half];
    for (size_t i = halves[half]; i < halves[half + 1]; ++i) {
      room[to[classes.class_of[records[i].place]]++] = records[i];
    }
  });
  InTwoThreads([&](int half) {
    std::copy(room + halves[half], room + halves[half + 1],
              records + halves[half]);
  });
  return class_start;
}

}  // namespace kavrel
