#include "range_index/base/sorted_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace kavrel {
namespace {

// Runs of any number and length, empty ones too, merge into the array that
// a stable sort of the whole gives: equal keys keep the order of their runs.
TEST(SortedRunsTest, MergesRunsAsAStableSortOfTheWhole) {
  const std::vector<std::vector<std::size_t>> kRunLengths = {
      {}, {7}, {3, 4}, {5, 0, 9}, {1, 1, 1, 1, 1}, {100, 3, 0, 57, 22, 8, 1},
  };
  std::mt19937 random(5);
  for (const auto& lengths : kRunLengths) {
    SCOPED_TRACE(lengths.size());
    using Item = std::pair<int, int>;  // a key, and where the item stood
    std::vector<Item> items;
    std::vector<std::size_t> ends = {0};
    for (const std::size_t length : lengths) {
      const auto begin = items.size();
      for (std::size_t i = 0; i < length; ++i) {
        items.emplace_back(static_cast<int>(random() % 10), 0);
      }
      std::sort(items.begin() + static_cast<std::ptrdiff_t>(begin),
                items.end());
      ends.push_back(items.size());
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      items[i].second = static_cast<int>(i);
    }
    const auto by_key = [](const Item& a, const Item& b) {
      return a.first < b.first;
    };
    std::vector<Item> expected = items;
    std::stable_sort(expected.begin(), expected.end(), by_key);
    MergeSortedRuns(items, ends, by_key);
    EXPECT_EQ(items, expected);
  }
}

}  // namespace
}  // namespace kavrel
