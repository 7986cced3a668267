// Running one piece of work in several parts at once, one thread a part.
#pragma once

#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace kavrel {

// How many threads the core's long work is split between: the processors
// this process may run on, at most kMaxParallelWidth and at least 1. Read
// once; the environment variable KAVREL_THREADS (1 to kMaxParallelWidth)
// sets a smaller width, to measure the work as it runs on a smaller machine.
inline constexpr unsigned kMaxParallelWidth = 16;
unsigned ParallelWidth();

// Runs work(0) to work(parts - 1), part 0 on this thread and each other
// part on a thread of its own, and returns when all have returned. An
// exception from any part is thrown here, that of the lowest part first.
template <typename Work>
void InParallel(unsigned parts, const Work& work) {
  if (parts <= 1) {
    if (parts == 1) work(0u);
    return;
  }
  std::vector<std::exception_ptr> errors(parts);
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(parts - 1);
    for (unsigned part = 1; part < parts; ++part) {
      helpers.emplace_back([&work, &errors, part] {
        try {
          work(part);
        } catch (...) {
          errors[part] = std::current_exception();
        }
      });
    }
    try {
      work(0u);
    } catch (...) {
      errors[0] = std::current_exception();
    }
  }
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

// The bounds of part `part` of `parts` equal parts of `count` items: items
// [PartBound(count, parts, part), PartBound(count, parts, part + 1)).
inline std::size_t PartBound(std::size_t count, unsigned parts, unsigned part) {
  // count * part / parts, without the product's overflow.
  return count / parts * part + count % parts * part / parts;
}

}  // namespace kavrel
