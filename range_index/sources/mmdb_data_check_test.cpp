#include "range_index/sources/mmdb_data_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrel {
namespace {

// `count` arrays of one item each, one in the other, around an empty string.
std::string NestedArrays(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += std::string("\x01\x04", 2);
  return bytes + "\x40";
}

TEST(MmdbDataCheckTest, SoundValuesPassAndEachFaultIsNamed) {
  struct Case {
    const char* name;
    std::string data;
    std::uint32_t offset;
    const char* error;  // a part of the message; empty: sound
  };
  using namespace std::string_literals;
  const std::vector<Case> cases = {
      {"a string",
       "\x42"
       "en",
       0, ""},
      {"a map of a string",
       "\xE1\x42"
       "en\x41X",
       0, ""},
      {"a map whose key is a pointer to a string",
       "\x42"
       "en\xE1\x20\x00\x41X"s,
       3, ""},
      // An array of a uint16, a uint32, a double and a uint64.
      {"numbers of each width",
       "\x04\x04\xA2\x01\x02\xC4\x01\x02\x03\x04\x68\x01\x02\x03\x04\x05"
       "\x06\x07\x08\x08\x02\x01\x02\x03\x04\x05\x06\x07\x08"s,
       0, ""},
      {"a boolean and a float", "\x02\x04\x01\x07\x04\x08\x00\x00\x80\x3F"s, 0,
       ""},
      {"32 arrays deep", NestedArrays(32), 0, ""},
      {"33 arrays deep", NestedArrays(33), 0, "nests maps and arrays deeper"},
      {"a pointer to itself", "\x20\x00"s, 0, "leads to another pointer"},
      {"a pointer to a pointer", "\x20\x02\x20\x00"s, 0,
       "leads to another pointer"},
      {"a pointer past the data", "\x20\xFF"s, 0, "leads past the data"},
      {"a data cache container", "\x00\x05"s, 0, "of type 12"},
      {"an end marker", "\x00\x06"s, 0, "of type 13"},
      {"an unknown extended type", "\x00\x09"s, 0, "of type 16"},
      {"a map's key of a number", "\xE1\xA1\x05\x41X"s, 0, "is no string"},
      {"a map's key pointing at a number", "\xA1\x05\xE1\x20\x00\x41X"s, 2,
       "is no string"},
      {"a double of 4 bytes", "\x64\x00\x00\x00\x00"s, 0, "has a size of 4"},
      {"a uint16 of 3 bytes", "\xA3\x00\x00\x00"s, 0, "has a size of 3"},
      {"a string past the end",
       "\x45"
       "ab",
       0, "runs past the end"},
      {"a map of more pairs than bytes",
       "\xFD\xFF\x42"
       "en"s,
       0, "runs past the end"},
      {"a size past the end", "\x5F\x00"s, 0, "runs past the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MmdbDataCheck check(reinterpret_cast<const std::uint8_t*>(c.data.data()),
                        c.data.size());
    const std::optional<std::string> wrong = check.Check(c.offset);
    if (*c.error == '\0') {
      EXPECT_EQ(wrong, std::nullopt);
    } else {
      ASSERT_TRUE(wrong.has_value());
      EXPECT_NE(wrong->find(c.error), std::string::npos) << *wrong;
    }
  }
}

TEST(MmdbDataCheckTest, ABrokenTargetIsFoundFromEveryValueThatLeadsToIt) {
  // Two maps that share one value through a pointer; the value is broken,
  // and each map that leads to it must say so, not only the first: a
  // target counts as checked only once a check through it has passed.
  using namespace std::string_literals;
  const std::string data =
      "\x00\x06"             // 0: an end marker
      "\xE1\x41k\x20\x00"    // 2: {"k": -> 0}
      "\xE1\x41k\x20\x00"s;  // 7: {"k": -> 0}
  MmdbDataCheck check(reinterpret_cast<const std::uint8_t*>(data.data()),
                      data.size());
  EXPECT_TRUE(check.Check(2).has_value());
  EXPECT_TRUE(check.Check(7).has_value());
}

}  // namespace
}  // namespace kavrel
