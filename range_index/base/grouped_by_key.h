// Putting items that several threads find into one array grouped by key,
// in two passes at once on all threads: each part counts its items of each
// key, then puts them after those of the same key in the parts before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "range_index/base/in_parallel.h"

namespace kavrel {

// Puts into `out` (resized to their number) the items that `parts` parts
// give, those of key 0 first, then those of key 1, and so on, each key's in
// the order of the parts and, within a part, of their giving. give(part,
// emit) calls emit(key, item) for each item of part `part`, key below
// `keys`; it is called twice for each part, all parts at once, and must
// emit the same items both times. Fewer than 2^32 items. Returns where
// each key's items begin in `out`, and one past the last.
template <typename Out, typename Give>
std::vector<std::size_t> GroupByKey(unsigned parts, std::size_t keys,
                                    const Give& give, Out& out) {
  std::vector<std::vector<std::uint32_t>> next(
      parts, std::vector<std::uint32_t>(keys, 0));
  InParallel(parts, [&](unsigned part) {
    std::vector<std::uint32_t>& counts = next[part];
    give(part, [&counts](std::size_t key, const auto&) { ++counts[key]; });
  });
  std::vector<std::size_t> starts(keys + 1, 0);
  std::uint32_t at = 0;
  for (std::size_t key = 0; key < keys; ++key) {
    starts[key] = at;
    for (std::vector<std::uint32_t>& of_part : next) {
      const std::uint32_t here = of_part[key];
      of_part[key] = at;
      at += here;
    }
  }
  starts[keys] = at;
  out.resize(at);
  InParallel(parts, [&](unsigned part) {
    std::vector<std::uint32_t>& put_at = next[part];
    give(part, [&put_at, &out](std::size_t key, const auto& item) {
      out[put_at[key]++] = item;
    });
  });
  return starts;
}

}  // namespace kavrel
