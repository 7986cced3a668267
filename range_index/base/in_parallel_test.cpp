#include "range_index/base/in_parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kavrel {
namespace {

// Each part runs once, part 0 on the calling thread and the others each on
// a thread of its own, and all have run when InParallel returns.
TEST(InParallelTest, RunsEachPartOnceOnAThreadOfItsOwn) {
  for (unsigned parts : {0u, 1u, 2u, 5u, 8u}) {
    SCOPED_TRACE(parts);
    std::vector<int> runs(parts, 0);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::thread::id first_part_thread;
    InParallel(parts, [&](unsigned part) {
      ++runs[part];
      const std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
      if (part == 0) first_part_thread = std::this_thread::get_id();
    });
    EXPECT_EQ(runs, std::vector<int>(parts, 1));
    EXPECT_EQ(threads.size(), parts);
    if (parts > 0) {
      EXPECT_EQ(first_part_thread, std::this_thread::get_id());
    }
  }
}

// The lowest failing part's error comes out, after every part has ended.
TEST(InParallelTest, ThrowsTheLowestPartsErrorOnceAllHaveEnded) {
  std::atomic<int> ended = 0;
  try {
    InParallel(6, [&](unsigned part) {
      ++ended;
      if (part == 2 || part == 4) {
        throw std::runtime_error("part " + std::to_string(part));
      }
    });
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "part 2");
  }
  EXPECT_EQ(ended, 6);
}

// Work given from a part, or from two threads at once, while the workers
// are busy, runs on threads of its own: every part of each runs once.
TEST(InParallelTest, NestedAndConcurrentWorkRunsEveryPart) {
  constexpr unsigned kParts = 4;
  std::atomic<int> inner_runs = 0;
  const auto nested = [&] {
    for (int round = 0; round < 50; ++round) {
      InParallel(kParts, [&](unsigned) {
        InParallel(kParts, [&](unsigned) { ++inner_runs; });
      });
    }
  };
  {
    std::jthread other(nested);
    nested();
  }
  EXPECT_EQ(inner_runs, 2 * 50 * kParts * kParts);
}

// The parts' bounds cover the items once, in even shares, even where the
// product of a count and a part would overflow.
TEST(InParallelTest, PartBoundsShareItemsEvenly) {
  const struct {
    std::size_t count;
    unsigned parts;
    std::vector<std::size_t> bounds;
  } kCases[] = {
      {10, 1, {0, 10}},
      {10, 3, {0, 3, 6, 10}},
      {2, 4, {0, 0, 1, 1, 2}},
      {0, 2, {0, 0, 0}},
      {SIZE_MAX, 2, {0, SIZE_MAX / 2, SIZE_MAX}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.count) + " in " + std::to_string(c.parts));
    std::vector<std::size_t> bounds;
    for (unsigned part = 0; part <= c.parts; ++part) {
      bounds.push_back(PartBound(c.count, c.parts, part));
    }
    EXPECT_EQ(bounds, c.bounds);
  }
}

TEST(InParallelTest, WidthIsBetweenOneAndTheMost) {
  EXPECT_GE(ParallelWidth(), 1u);
  EXPECT_LE(ParallelWidth(), kMaxParallelWidth);
}

}  // namespace
}  // namespace kavrel
