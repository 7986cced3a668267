/*
 * Draws the key on the first call; static initialization makes concurrent first callers share one
 * draw.
 */
#include "range_index/base/keyed_hash.h"

#include <random>

namespace kavrel {

const HashKey& ProcessHashKey() {
  static const HashKey key = [] {
    std::random_device source;
    const auto draw = [&source] {
      return (std::uint64_t{source()} << 32) | source();
    };
    return HashKey{draw(), draw()};
  }();
  return key;
}

}  // namespace kavrel
