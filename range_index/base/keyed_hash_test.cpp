#include "range_index/base/keyed_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_map>

#include "range_index/testing/colliding_names.h"

namespace kavrel {
namespace {

// The test vectors of the SipHash paper and its reference code: the key
// 00 01 .. 0f, and the messages 00 01 .. (n - 1).
TEST(KeyedHashTest, SipHash24GivesTheReferenceValues) {
  const HashKey key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  const struct {
    int length;
    std::uint64_t hash;
  } kCases[] = {
      {0, 0x726fdb47dd0e0e31ULL},
      {1, 0x74f839c593dc67fdULL},
      {2, 0x0d6c8009d9a94f5aULL},
      {15, 0xa129ca6149be45e5ULL},  // the paper's example
  };
  for (const auto& c : kCases) {
    std::string message;
    for (int i = 0; i < c.length; ++i) message += static_cast<char>(i);
    EXPECT_EQ((SipHash<2, 4>(message, key)), c.hash) << c.length;
  }
}

TEST(KeyedHashTest, TheProcessKeyIsDrawnOnceAndUsed) {
  const HashKey& key = ProcessHashKey();
  EXPECT_EQ(&key, &ProcessHashKey());
  EXPECT_FALSE(key.k0 == 0 && key.k1 == 0);
  EXPECT_EQ(KeyedHash("Москва"), (SipHash<1, 3>("Москва", key)));
  EXPECT_NE(KeyedHash("Москва"), (SipHash<1, 3>("Москва", HashKey{})));
}

// The longest bucket of `table`.
template <typename Table>
std::size_t LongestBucket(const Table& table) {
  std::size_t longest = 0;
  for (std::size_t i = 0; i < table.bucket_count(); ++i) {
    longest = std::max(longest, table.bucket_size(i));
  }
  return longest;
}

// Names crafted to share the unkeyed hash fill one bucket of a table that
// uses it; with KeyedTextHash they spread like any names.
TEST(KeyedHashTest, TablesOfCraftedNamesDoNotFlood) {
  const std::vector<std::string> names =
      testing::NamesOfOneStandardHash(2000, 7);
  std::unordered_map<std::string, int> unkeyed;
  std::unordered_map<std::string, int, KeyedTextHash, std::equal_to<>> keyed;
  for (const std::string& name : names) {
    unkeyed.emplace(name, 0);
    keyed.emplace(name, 0);
  }
  EXPECT_EQ(LongestBucket(unkeyed), names.size());
  EXPECT_LE(LongestBucket(keyed), 12u);
  // A string_view finds a string key.
  EXPECT_EQ(keyed.count(std::string_view(names[5])), 1u);
}

}  // namespace
}  // namespace kavrel
