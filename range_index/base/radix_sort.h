// Sorting by a 32-bit key in linear time: a radix sort in three passes of
// 11 bits each, stable. For hundreds of thousands of items it takes far
// less time than a comparison sort; 11 bits keep each pass's counts and
// write positions within the processor's first-level cache.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kavrel {

// Sorts `items` ascending by key(item), a std::uint32_t, keeping the order
// of items with equal keys. Takes a second vector of the same size.
template <typename T, typename Key>
void RadixSortByKey(std::vector<T>& items, Key key) {
  constexpr int kBits = 11;
  constexpr std::uint32_t kMask = (1u << kBits) - 1;
  // All three passes' counts in one walk over the items.
  std::array<std::array<std::uint32_t, kMask + 2>, 3> start{};
  for (const T& item : items) {
    const std::uint32_t k = key(item);
    for (int pass = 0; pass < 3; ++pass) {
      ++start[pass][(k >> (kBits * pass) & kMask) + 1];
    }
  }
  std::vector<T> buffer(items.size());
  for (int pass = 0; pass < 3; ++pass) {
    auto& next = start[pass];
    for (std::size_t i = 1; i < next.size(); ++i) next[i] += next[i - 1];
    for (const T& item : items) {
      buffer[next[key(item) >> (kBits * pass) & kMask]++] = item;
    }
    items.swap(buffer);
  }
}

}  // namespace kavrel
