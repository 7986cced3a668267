#include "range_index/base/helper_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kavrel {
namespace {

// Each round runs both halves, the first on the helper and the second
// here, and returns only when both are done: the sums seen after each
// round hold every value of it.
TEST(HelperThreadTest, RunsBothHalvesOfEachRoundBeforeReturning) {
  HelperThread helper;
  std::vector<long> halves(2, 0);
  std::atomic<int> on_caller_thread = 0;
  const std::thread::id caller = std::this_thread::get_id();
  for (int round = 1; round <= 2000; ++round) {
    helper.InTwoThreads([&](int half) {
      halves[static_cast<std::size_t>(half)] += round;
      if (std::this_thread::get_id() == caller) on_caller_thread += half + 1;
    });
    const long expected = static_cast<long>(round) * (round + 1) / 2;
    ASSERT_EQ(halves[0], expected) << round;
    ASSERT_EQ(halves[1], expected) << round;
  }
  // Only the second half ran here.
  EXPECT_EQ(on_caller_thread, 2 * 2000);
}

// An exception from either half comes out of the round, the helper's when
// both throw, and the helper goes on with the next round.
TEST(HelperThreadTest, ThrowsEitherHalfsErrorAndStaysReady) {
  const struct {
    const char* name;
    bool helper_throws;
    bool caller_throws;
    const char* expected;
  } kCases[] = {
      {"helper", true, false, "half 0"},
      {"caller", false, true, "half 1"},
      {"both", true, true, "half 0"},
  };
  HelperThread helper;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    try {
      helper.InTwoThreads([&](int half) {
        if ((half == 0 && c.helper_throws) || (half == 1 && c.caller_throws)) {
          throw std::runtime_error("half " + std::to_string(half));
        }
      });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.expected);
    }
    std::atomic<int> ran = 0;
    helper.InTwoThreads([&](int) { ++ran; });
    EXPECT_EQ(ran, 2);
  }
}

}  // namespace
}  // namespace kavrel
