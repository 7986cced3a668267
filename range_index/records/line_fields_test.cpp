/*
 * Runs FindLineFields over literal lines and compares the offsets it fills in with ones counted by
 * hand. One test walks a table of lines, one holds the length limit, and one asks a filled
 * LineFields for field bounds and non-ASCII ranges. Offsets are read only after a call that
 * returned true, since false leaves them unspecified.
 */
#include "range_index/records/line_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrel {
namespace {

using namespace std::string_literals;

// Lines long and short, so that the line end and the bytes looked for fall
// inside and across the 64-byte blocks the search goes by.
TEST(LineFieldsTest, FindsTheLineEndTheTabsAndTheNonAsciiBytes) {
  // Longer than one block, so what follows it lies in the second: after two bytes of non-ASCII,
  // the next tab is at 2 + 70 = 72.
  const std::string long_field(70, 'x');
  const struct {
    const char* name;
    std::string text;
    std::size_t end;
    std::vector<std::uint32_t> tabs;
    std::size_t first_non_ascii;  // `end` when none
    std::size_t last_non_ascii;
  } kCases[] = {
      {"an empty line", "\nrest", 0, {}, 0, 0},
      {"no tab", "abc\r\n", 3, {}, 3, 3},
      {"fields", "1\t2\t3\n\t", 5, {1, 3}, 5, 5},
      {"ten tabs, nine counted",
       "\t\t\t\t\t\t\t\t\t\tz\n",
       11,
       {0, 1, 2, 3, 4, 5, 6, 7, 8},
       11,
       11},
      {"non-ASCII in two blocks",
       "\xD0\x9C" + long_field + "\t\xC3\xA9\n",
       75,
       {72},
       0,
       74},
      {"a tab and the end past the first block",
       long_field + "\ta\tb\rc",
       74,
       {70, 72},
       74,
       74},
      {"non-ASCII after the end is not the line's",
       "a\tb\n\xFF" + long_field + "\n",
       3,
       {1},
       3,
       3},
  };
  for (const auto& c : kCases) {
    LineFields fields;
    ASSERT_TRUE(FindLineFields(c.text, 1 << 16, fields)) << c.name;
    EXPECT_EQ(fields.end, c.end) << c.name;
    // Compares just the counted entries; those from `tabs` on mean nothing.
    EXPECT_EQ(std::vector<std::uint32_t>(fields.tab, fields.tab + fields.tabs),
              c.tabs)
        << c.name;
    EXPECT_EQ(fields.first_non_ascii, c.first_non_ascii) << c.name;
    EXPECT_EQ(fields.last_non_ascii, c.last_non_ascii) << c.name;
  }
}

TEST(LineFieldsTest, FindsNoLineWithoutItsEndWithinTheLength) {
  LineFields fields;
  EXPECT_FALSE(FindLineFields("", 100, fields));
  EXPECT_FALSE(FindLineFields("1\t2\t3", 100, fields));
  const std::string line = std::string(200, 'a') + "\n";
  // The LF is at offset 200, the 201st byte, and must itself lie within the limit.
  EXPECT_FALSE(FindLineFields(line, 200, fields));
  EXPECT_TRUE(FindLineFields(line, 201, fields));
  EXPECT_EQ(fields.end, 200u);
}

TEST(LineFieldsTest, GivesTheFieldsOfTheLine) {
  LineFields fields;
  ASSERT_TRUE(FindLineFields("a\tbc\t\td\n", 100, fields));
  EXPECT_TRUE(fields.Has(4));
  EXPECT_FALSE(fields.Has(5));
  EXPECT_EQ(fields.StartOf(1), 0u);
  EXPECT_EQ(fields.EndOf(1), 1u);
  EXPECT_EQ(fields.StartOf(2), 2u);
  EXPECT_EQ(fields.EndOf(2), 4u);
  // Tabs at 1, 4 and 5 leave field 3 empty: it starts at 4 + 1 and ends at 5.
  EXPECT_EQ(fields.StartOf(3), fields.EndOf(3));
  EXPECT_EQ(fields.EndOf(4), 7u);
  EXPECT_TRUE(fields.NonAsciiWithin(0, 1));

  ASSERT_TRUE(FindLineFields("\xC3\xA9\t\xC3\xA9\n", 100, fields));
  EXPECT_TRUE(fields.NonAsciiWithin(0, 5));
  // Non-ASCII bytes run from 0 to 4: the first lies before 3.
  EXPECT_FALSE(fields.NonAsciiWithin(3, 5));
  // The upper bound is exclusive, so the byte at 4 falls outside.
  EXPECT_FALSE(fields.NonAsciiWithin(0, 4));
}

}  // namespace
}  // namespace kavrel
