// Merging the sorted runs that threads made of the parts of one array.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "range_index/base/in_parallel.h"

namespace kavrel {

// Merges the runs of `items` that `ends` bounds (0, the end of the first
// run, ..., items.size()), each sorted by `less`, into one sorted run, a
// stable merge: neighbouring runs are merged in pairs, the pairs of a round
// at once on several threads, until one is left.
template <typename T, typename Less>
void MergeSortedRuns(std::vector<T>& items, std::vector<std::size_t> ends,
                     const Less& less) {
  while (ends.size() > 2) {
    const auto pairs = static_cast<unsigned>((ends.size() - 1) / 2);
    InParallel(pairs, [&](unsigned pair) {
      const auto at = [&](std::size_t end) {
        return items.begin() + static_cast<std::ptrdiff_t>(ends[end]);
      };
      std::inplace_merge(at(2 * pair), at(2 * pair + 1), at(2 * pair + 2),
                         less);
    });
    std::vector<std::size_t> merged = {0};
    for (std::size_t end = 2; end < ends.size(); end += 2) {
      merged.push_back(ends[end]);
    }
    if (ends.size() % 2 == 0) merged.push_back(ends.back());
    ends = std::move(merged);
  }
}

}  // namespace kavrel
