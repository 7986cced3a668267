#include "range_index/base/intern_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kavrel {
namespace {

// Numbers come in the order texts first come, equal texts share one, and
// texts that differ anywhere (in case, in length, by an empty text) do not.
TEST(InternTableTest, NumbersEachDistinctTextOnceInOrder) {
  struct Case {
    std::string text;
    std::uint32_t number;
    bool added;
  };
  const std::vector<Case> cases = {
      {"Tver", 0, true},  {"", 1, true},  {"tver", 2, true}, {"Tver", 0, false},
      {"Tver ", 3, true}, {"", 1, false}, {"Perm", 4, true}, {"Tver", 0, false},
  };
  InternTable table;
  std::vector<std::string> kept;
  for (const Case& c : cases) {
    const auto [number, added] = table.Intern(
        c.text, [&](std::uint32_t n) { return std::string_view(kept[n]); });
    if (added) kept.push_back(c.text);
    EXPECT_EQ(number, c.number) << '"' << c.text << '"';
    EXPECT_EQ(added, c.added) << '"' << c.text << '"';
  }
  EXPECT_EQ(table.size(), 5u);
}

// Across the table's growth, each text keeps its number.
TEST(InternTableTest, KeepsNumbersAsItGrows) {
  InternTable table;
  std::vector<std::string> kept;
  std::map<std::string, std::uint32_t> model;
  const auto text_of = [&](std::uint32_t n) {
    return std::string_view(kept[n]);
  };
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 50'000; ++i) {
      const std::string text = "City" + std::to_string(i * 7919 % 30'011);
      const auto [number, added] = table.Intern(text, text_of);
      if (added) kept.push_back(text);
      const auto [it, inserted] = model.emplace(text, number);
      ASSERT_EQ(added, inserted) << text;
      ASSERT_EQ(number, it->second) << text;
    }
  }
  EXPECT_EQ(table.size(), model.size());
}

// Texts chosen so that the unkeyed hash puts them all in one slot, as a
// crafted file can: the table goes over to its keyed
// hash, which spreads them, and no insertion steps over more than a few
// slots. Ordinary texts keep the fast hash.
TEST(InternTableTest, TextsCraftedToCollideDoNotFloodTheTable) {
  constexpr std::size_t kTexts = 1500;
  constexpr std::size_t kLowBits = (1 << 12) - 1;  // the final table's mask
  std::vector<std::string> crafted;
  for (std::uint64_t i = 0; crafted.size() < kTexts; ++i) {
    std::string text = "City" + std::to_string(i);
    if ((InternTable::UnkeyedHash(text) & kLowBits) == 0) {
      crafted.push_back(std::move(text));
    }
  }
  InternTable table;
  for (const std::string& text : crafted) {
    table.Intern(text,
                 [&](std::uint32_t n) { return std::string_view(crafted[n]); });
  }
  ASSERT_EQ(table.size(), kTexts);
  EXPECT_TRUE(table.keyed());
  EXPECT_LE(table.longest_probe(), InternTable::kLongestProbe);
  // Every text still has its number.
  for (std::uint32_t n = 0; n < kTexts; ++n) {
    const auto [number, added] = table.Intern(crafted[n], [&](std::uint32_t k) {
      return std::string_view(crafted[k]);
    });
    ASSERT_EQ(number, n);
    ASSERT_FALSE(added);
  }

  InternTable ordinary;
  std::vector<std::string> cities;
  for (int i = 0; i < 100'000; ++i)
    cities.push_back("City" + std::to_string(i));
  for (const std::string& city : cities) {
    ordinary.Intern(
        city, [&](std::uint32_t n) { return std::string_view(cities[n]); });
  }
  EXPECT_FALSE(ordinary.keyed());
}

// Texts hashed ahead of their interning, as a batch is, keep their numbers
// when the table grows or goes over to its keyed hash in between, and the
// candidate of a text seen is its own number.
TEST(InternTableTest, TextsHashedAheadAreInternedAlike) {
  std::vector<std::string> texts;
  for (std::uint64_t i = 0; texts.size() < 1500; ++i) {
    std::string text = "City" + std::to_string(i);
    if ((InternTable::UnkeyedHash(text) & 0xFFF) == 0) {
      texts.push_back(std::move(text));
    }
  }
  const auto text_of = [&](std::uint32_t n) {
    return std::string_view(texts[n]);
  };
  InternTable table;
  std::vector<InternTable::Hashed> hashed;
  for (const std::string& text : texts) hashed.push_back(table.Hash(text));
  for (std::uint32_t n = 0; n < texts.size(); ++n) {
    EXPECT_EQ(table.Candidate(hashed[n]), InternTable::kNoNumber);
    const auto [number, added] = table.Intern(texts[n], hashed[n], text_of);
    ASSERT_EQ(number, n);
    ASSERT_TRUE(added);
  }
  ASSERT_TRUE(table.keyed());
  for (std::uint32_t n = 0; n < texts.size(); ++n) {
    // Hashed before the key: no candidate, and still found.
    EXPECT_EQ(table.Candidate(hashed[n]), InternTable::kNoNumber);
    EXPECT_EQ(table.Intern(texts[n], hashed[n], text_of).first, n);
    const InternTable::Hashed now = table.Hash(texts[n]);
    table.Prefetch(now);
    EXPECT_EQ(table.Candidate(now), n);
    EXPECT_EQ(table.Intern(texts[n], now, text_of), std::make_pair(n, false));
  }
}

}  // namespace
}  // namespace kavrel
