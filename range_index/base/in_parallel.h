// Running one piece of work in several parts at once, one thread a part.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <span>
#include <vector>

namespace kavrel {

// How many threads the core's long work is split between: the processors
// this process may run on, at most kMaxParallelWidth and at least 1. Read
// once; the environment variable KAVREL_THREADS (1 to kMaxParallelWidth)
// sets a smaller width, to measure the work as it runs on a smaller machine.
inline constexpr unsigned kMaxParallelWidth = 16;
unsigned ParallelWidth();

namespace in_parallel_internal {

// Runs run(0) on this thread and run(1) to run(parts - 1) each on a thread
// of its own, and returns when all have returned; `run` throws nothing.
// The threads are the process's workers, ParallelWidth() - 1 of them,
// started once and kept: a thread's start costs a few hundred microseconds
// on small virtual machines, and a load splits its work a dozen times.
// Work given while the workers are busy (from a part, or from another
// thread) or that needs more of them runs on threads started for it.
void RunInParts(unsigned parts, const std::function<void(unsigned)>& run);

}  // namespace in_parallel_internal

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
  in_parallel_internal::RunInParts(parts, [&](unsigned part) {
    try {
      work(part);
    } catch (...) {
      errors[part] = std::current_exception();
    }
  });
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

// How many parts `count` items are split into for InParallel, each of at
// least `min_part` items: as many as ParallelWidth() allows, and at least 1.
inline unsigned PartsFor(std::size_t count, std::size_t min_part) {
  const std::size_t parts = count / min_part;
  return parts <= 1 ? 1
                    : static_cast<unsigned>(
                          std::min<std::size_t>(parts, ParallelWidth()));
}

// The bounds of part `part` of `parts` equal parts of `count` items: items
// [PartBound(count, parts, part), PartBound(count, parts, part + 1)).
inline std::size_t PartBound(std::size_t count, unsigned parts, unsigned part) {
  // count * part / parts, without the product's overflow.
  return count / parts * part + count % parts * part / parts;
}

// Puts `pieces` one after another into `into` (resized to hold them all,
// as `Vector::resize` makes room), each piece copied on a thread of its
// own.
template <typename Vector, typename Item>
void JoinInParallel(const std::vector<std::span<const Item>>& pieces,
                    Vector& into) {
  std::vector<std::size_t> at(pieces.size() + 1, 0);
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    at[p + 1] = at[p] + pieces[p].size();
  }
  into.resize(at.back());
  InParallel(static_cast<unsigned>(pieces.size()), [&](unsigned p) {
    std::copy(pieces[p].begin(), pieces[p].end(),
              into.begin() + static_cast<std::ptrdiff_t>(at[p]));
  });
}

}  // namespace kavrel
