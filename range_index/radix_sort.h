// Sorting by a 32-bit key in linear time: two passes of a radix sort of 16
// bits each, stable. For hundreds of thousands of items it takes far less
// time than a comparison sort.
#pragma once

#include <cstdint>
#include <vector>

namespace kavrel {

// Sorts `items` ascending by key(item), a std::uint32_t, keeping the order
// of items with equal keys. Takes a second vector of the same size.
template <typename T, typename Key>
void RadixSortByKey(std::vector<T>& items, Key key) {
  std::vector<T> buffer(items.size());
  for (int shift : {0, 16}) {
    std::vector<std::uint32_t> start(65537, 0);
    for (const T& item : items) ++start[(key(item) >> shift & 0xFFFF) + 1];
    for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    for (const T& item : items) {
      buffer[start[key(item) >> shift & 0xFFFF]++] = item;
    }
    items.swap(buffer);
  }
}

}  // namespace kavrel
