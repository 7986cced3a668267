#include "range_index/base/merged_numbering.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "range_index/base/intern_table.h"

namespace kavrel {
namespace {

// What one table fed the parts one after another gives.
std::vector<std::vector<std::uint32_t>> NumberInOrder(
    const std::vector<std::vector<std::string_view>>& parts) {
  InternTable table;
  std::vector<std::string_view> kept;
  std::vector<std::vector<std::uint32_t>> numbers;
  for (const auto& part : parts) {
    numbers.emplace_back();
    for (std::string_view text : part) {
      const auto [number, added] =
          table.Intern(text, [&](std::uint32_t n) { return kept[n]; });
      if (added) kept.push_back(text);
      numbers.back().push_back(number);
    }
  }
  return numbers;
}

// Parts of distinct texts, `shared` of every part's texts drawn from one
// pool of `pool` names so that parts meet each other's texts, the rest
// from one crafted to collide in the table's unkeyed hash when `crafted`.
std::vector<std::vector<std::string>> Parts(int parts, int texts, int pool,
                                            bool crafted, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::string> names;
  for (std::uint64_t i = 0; static_cast<int>(names.size()) < pool; ++i) {
    std::string name = "Город " + std::to_string(i);
    if (!crafted || (InternTable::UnkeyedHash(name) & 0xFFF) == 0) {
      names.push_back(std::move(name));
    }
  }
  std::vector<std::vector<std::string>> result(parts);
  for (auto& part : result) {
    std::set<int> taken;
    while (static_cast<int>(taken.size()) < texts) {
      taken.insert(static_cast<int>(random() % names.size()));
    }
    for (int index : taken) part.push_back(names[index]);
    std::shuffle(part.begin(), part.end(), random);
  }
  return result;
}

TEST(MergedNumberingTest, NumbersAsOneTableFedInOrder) {
  const struct {
    const char* name;
    int parts, texts, pool;
    bool crafted;
  } kCases[] = {
      {"one part", 1, 50, 100, false},
      {"few texts, one thread", 3, 20, 30, false},
      {"many texts shared by many parts", 8, 3000, 6000, false},
      {"parts of other sizes", 5, 9000, 10000, false},
      {"texts crafted to collide", 4, 1500, 3000, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto parts = Parts(c.parts, c.texts, c.pool, c.crafted, 7);
    std::vector<std::vector<std::string_view>> views;
    for (const auto& part : parts) views.emplace_back(part.begin(), part.end());
    const NumberedParts numbered = NumberAcrossParts(views);
    const auto numbers = NumberInOrder(views);
    EXPECT_EQ(numbered.numbers, numbers);
    // The texts first met in each part are those of new numbers there.
    std::uint32_t next = 0;
    for (std::size_t part = 0; part < numbers.size(); ++part) {
      std::vector<std::uint32_t> firsts;
      for (std::uint32_t i = 0; i < numbers[part].size(); ++i) {
        if (numbers[part][i] == next) {
          firsts.push_back(i);
          ++next;
        }
      }
      EXPECT_EQ(numbered.firsts[part], firsts) << part;
    }
  }
}

TEST(MergedNumberingTest, EmptyPartsTakeNoNumbers) {
  const std::vector<std::vector<std::string_view>> parts = {
      {}, {"a", "b"}, {}, {"b", "c", ""}, {}};
  const std::vector<std::vector<std::uint32_t>> expected = {
      {}, {0, 1}, {}, {1, 2, 3}, {}};
  EXPECT_EQ(NumberAcrossParts(parts).numbers, expected);
}

}  // namespace
}  // namespace kavrel
