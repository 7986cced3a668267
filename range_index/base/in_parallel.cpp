#include "range_index/base/in_parallel.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace kavrel {
namespace {

unsigned ReadParallelWidth() {
  unsigned width = std::max(1u, std::thread::hardware_concurrency());
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    width = static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
  }
  width = std::min(width, kMaxParallelWidth);
  if (const char* asked = std::getenv("KAVREL_THREADS")) {
    const std::string_view text(asked);
    unsigned asked_width = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), asked_width);
    if (error == std::errc() && end == text.data() + text.size() &&
        asked_width >= 1) {
      width = std::min(width, asked_width);
    }
  }
  return width;
}

}  // namespace

unsigned ParallelWidth() {
  static const unsigned width = ReadParallelWidth();
  return width;
}

}  // namespace kavrel
