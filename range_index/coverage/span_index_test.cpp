/*
 * Checks the span index against a plain walk over 30 rounds of random spans. A round builds an
 * ascending, disjoint list, indexes it, gathers addresses at and around the span ends plus random
 * ones, and compares Find and FindMany with the walk. Pointers are compared, so an answer must be
 * the same element of the list, not merely an equal span.
 */
#include "range_index/coverage/span_index.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <vector>

namespace kavrel {
namespace {

// The span that holds `address`, by a walk over all of them.
const RecordSpan* Walk(const std::vector<RecordSpan>& spans,
                       std::uint32_t address) {
  for (const RecordSpan& span : spans) {
    if (span.first <= address && address <= span.last) return &span;
  }
  return nullptr;
}

TEST(SpanIndexTest, FindsWhatAWalkFinds) {
  std::mt19937 random(5);
  for (int round = 0; round < 30; ++round) {
    // Spans of every size, some across /16 boundaries, some touching; in
    // odd rounds small ones, many to a /20.
    const bool dense = round % 2 == 1;
    std::vector<RecordSpan> spans;
    // In 64 bits next can pass the last address, which ends the list; in 32 bits it would wrap to
    // 0 and break the ascending order.
    std::uint64_t next = round % 3 == 0 ? 0 : random() % 100000;
    while (next <= 0xFFFFFFFF && spans.size() < 200) {
      const std::uint64_t size =
          dense ? 1 + random() % 300 : std::uint64_t{1} << (random() % 28);
      const std::uint64_t last =
          std::min<std::uint64_t>(next + size - 1, 0xFFFFFFFF);
      spans.push_back({static_cast<std::uint32_t>(next),
                       static_cast<std::uint32_t>(last),
                       static_cast<std::uint32_t>(spans.size())});
      next = last + 1 +
             (random() % 2 == 0 ? 0 : random() % (dense ? 300 : 1u << 20));
    }
    const SpanIndex index(spans);
    std::vector<std::uint32_t> addresses = {0,      0xFFFFFFFF, 0xFFF,
                                            0x1000, 0xFFFF,     0x10000};
    for (const RecordSpan& span : spans) {
      for (const std::uint64_t a :
           {std::uint64_t{span.first} - 1, std::uint64_t{span.first},
            std::uint64_t{span.last}, std::uint64_t{span.last} + 1}) {
        // In 64 bits 0 - 1 becomes a huge number and 0xFFFFFFFF + 1 becomes 2^32, so neighbours
        // outside the address space are dropped here.
        if (a <= 0xFFFFFFFF) addresses.push_back(static_cast<std::uint32_t>(a));
      }
    }
    for (int i = 0; i < 1000; ++i) addresses.push_back(random());
    for (const std::uint32_t address : addresses) {
      ASSERT_EQ(index.Find(address), Walk(spans, address)) << address;
    }
    // Many at once, in batches of every size up to the most.
    std::vector<const RecordSpan*> found(SpanIndex::kManyAtOnce);
    // begin moves on by the old size before size grows by one, or goes from 64 back to 1.
    for (std::size_t begin = 0, size = 1; begin < addresses.size();
         begin += size, size = size % SpanIndex::kManyAtOnce + 1) {
      const auto batch = std::span(addresses).subspan(
          begin, std::min(size, addresses.size() - begin));
      index.FindMany(batch, std::span(found).first(batch.size()));
      for (std::size_t i = 0; i < batch.size(); ++i) {
        ASSERT_EQ(found[i], Walk(spans, batch[i])) << batch[i];
      }
    }
  }
  EXPECT_EQ(SpanIndex({}).Find(7), nullptr);
}

}  // namespace
}  // namespace kavrel
