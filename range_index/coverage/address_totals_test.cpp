/*
 * Tests the counting of addresses for a single range text and for selections. One table of cases
 * drives two tests: the first calls CountRangeAddresses, which throws, and the second puts the
 * same text into a record and calls CountAddresses, which returns the error in its result. Both
 * expect the same number or the same message. The remaining tests cover what a single range cannot
 * show: sums over several ranges, stopping partway, an empty list and a text in another code page.
 */
#include "range_index/coverage/address_totals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

// An empty error marks a case that must succeed; otherwise only the message is compared and
// `addresses` is not looked at.
struct RangeCase {
  std::string range;
  std::uint64_t addresses;  // when `error` is empty
  std::string error;
};

// Repeats a whole string, which a letter of two bytes in UTF-8 needs: std::string(count, char)
// repeats only a single byte.
std::string Repeated(std::string_view text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RangeCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const RangeCase& test, std::ostream* out) {
  *out << "'" << test.range << "'";
}

class RangeCountTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeCountTest, CountsOrNamesTheFault) {
  const RangeCase& test = GetParam();
  if (test.error.empty()) {
    EXPECT_EQ(CountRangeAddresses(test.range, CodePage::kUtf8), test.addresses);
  } else {
    try {
      CountRangeAddresses(test.range, CodePage::kUtf8);
      // Reached only when the call returned a number where an error was expected.
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_STREQ(error.what(), test.error.c_str());
    }
  }
}

// A selection counts packed, well-formed ranges on a fast path; it must agree
// with the reading of the text on every range.
TEST_P(RangeCountTest, CountsTheSameInASelection) {
  const RangeCase& test = GetParam();
  const RecordList records =
      testing::Parse(testing::Line(test.range, "c", "r", "d"));
  // The record's city is "c", so the selection holds exactly this one range.
  const AddressTotals totals =
      CountAddresses(SelectRanges(records, Segment::kCity, "c"));
  // A range that cannot be read is counted too, as the number of ranges is taken from the list
  // before any is read.
  EXPECT_EQ(totals.range_count, 1u);
  if (test.error.empty()) {
    EXPECT_FALSE(totals.error.has_value());
    EXPECT_EQ(totals.address_count, test.addresses);
  } else {
    // An assertion that ends the test, because the next line dereferences the optional.
    ASSERT_TRUE(totals.error.has_value());
    EXPECT_STREQ(totals.error->what(), test.error.c_str());
    EXPECT_EQ(totals.address_count, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeCountTest,
    ::testing::Values(
        RangeCase{"10.0.0.0-10.0.0.255", 256, ""},
        RangeCase{"10.0.0.5-10.0.0.5", 1, ""},
        RangeCase{"0.0.0.0-0.0.0.1", 2, ""},
        RangeCase{"1.2.3.4-1.2.3.4.5.6.7", 1, ""},
        RangeCase{"1.2.3.4-1.2.3.45-", 42, ""},
        RangeCase{"1.2.3.4--1.2.3.5", 0, "'' is not a valid integer value"},
        RangeCase{"1.2.3.4.1.2.3.5", 2, ""},
        RangeCase{"1.2.3.4-1.2.3.", 0, "'' is not a valid integer value"},
        RangeCase{"1.2.3.4-1.2.3.256", 0,
                  "'1.2.3.4-1.2.3.256' is not a valid address range"},
        RangeCase{"10.0.0.255-10.0.1.0", 2, ""},
        RangeCase{"10.255.255.255-11.0.0.0", 2, ""},
        RangeCase{"0.0.0.0-255.255.255.255", 4294967296ull, ""},
        RangeCase{"10,0,0,0/10,0,0,3", 4, ""},
        RangeCase{"10.0.1.0-10.0.1.255R", 256, ""},
        RangeCase{"010.0.0.0-10.0.0.1", 2, ""},
        RangeCase{"10.0.0.0-10.0.0", 0, "'' is not a valid integer value"},
        RangeCase{"", 0, "'' is not a valid integer value"},
        RangeCase{"10.0.0.0-10.0.0.2147483648", 0,
                  "'2147483648' is not a valid integer value"},
        RangeCase{"99999999999999999999.0.0.0-1.0.0.0", 0,
                  "'99999999999999999999' is not a valid integer value"},
        // Conversion goes number by number, before the address check.
        RangeCase{"300.0.0.0-1.0.0", 0, "'' is not a valid integer value"},
        RangeCase{"300.0.0.0-300.0.0.10", 0,
                  "'300.0.0.0-300.0.0.10' is not a valid address range"},
        RangeCase{"10.0.0.300-10.0.1.5", 0,
                  "'10.0.0.300-10.0.1.5' is not a valid address range"},
        RangeCase{"10.0.0.0-10.0.0.2147483647", 0,
                  "'10.0.0.0-10.0.0.2147483647' is not a valid address range"},
        RangeCase{"10.0.0.9-10.0.0.1", 0,
                  "'10.0.0.9-10.0.0.1' is not a valid address range"},
        RangeCase{"255.255.255.255-0.0.0.0", 0,
                  "'255.255.255.255-0.0.0.0' is not a valid address range"},
        // A long text shows its first 100 characters in a message.
        RangeCase{
            std::string(100, '9'), 0,
            "'" + std::string(100, '9') + "' is not a valid integer value"},
        RangeCase{std::string(101, '9') + ".0.0.0-1.0.0.0", 0,
                  "'" + std::string(100, '9') +
                      "\u2026' is not a valid integer value"},
        RangeCase{"1.1.1.1-1.1.1.0" + std::string(85, 'x'), 0,
                  "'1.1.1.1-1.1.1.0" + std::string(85, 'x') +
                      "' is not a valid address range"},
        RangeCase{"1.1.1.1-1.1.1.0" + std::string(86, 'x'), 0,
                  "'1.1.1.1-1.1.1.0" + std::string(85, 'x') +
                      "\u2026' is not a valid address range"},
        // Characters, not bytes: each of these takes two.
        RangeCase{"1.1.1.1-1.1.1.0" + Repeated("ж", 90), 0,
                  "'1.1.1.1-1.1.1.0" + Repeated("ж", 85) +
                      "\u2026' is not a valid address range"}));

TEST(AddressTotalsTest, CountsAllRangesOfASelection) {
  const RecordList records =
      testing::Parse(testing::Line("1.0.0.0-1.0.0.255", "c", "r", "d") +
                     testing::Line("2.0.0.0-2.0.0.9", "c", "r", "d") +
                     testing::Line("0.0.0.0-255.255.255.255", "all", "r", "d"));
  const AddressTotals totals =
      CountAddresses(SelectRanges(records, Segment::kDistrict, "d"));
  EXPECT_EQ(totals.range_count, 3u);
  // The first two ranges add 256 + 10 = 266. They also lie inside the third, yet each range counts
  // in full, so shared addresses are counted again and the total passes the size of the address
  // space.
  EXPECT_EQ(totals.address_count, 4294967296ull + 266);
  EXPECT_FALSE(totals.error.has_value());
}

TEST(AddressTotalsTest, StopsAtTheFirstBadRangeKeepingTheTotalBefore) {
  const RecordList records =
      testing::Parse(testing::Line("1.0.0.0-1.0.0.255", "c", "r", "d") +
                     testing::Line("2.0.0.9-2.0.0.0", "c", "r", "d") +
                     testing::Line("3.0.0.0-3.0.0.", "c", "r", "d"));
  const AddressTotals totals =
      CountAddresses(SelectRanges(records, Segment::kCity, "c"));
  // The list's full length, although reading stopped at the second range.
  EXPECT_EQ(totals.range_count, 3u);
  EXPECT_EQ(totals.address_count, 256u);
  ASSERT_TRUE(totals.error.has_value());
  // The message belongs to the second range; the third, which is also unreadable, would have
  // complained of an empty number.
  EXPECT_STREQ(totals.error->what(),
               "'2.0.0.9-2.0.0.0' is not a valid address range");
}

// A list made without any records has no positions to visit, so the totals keep their initial
// values.
TEST(AddressTotalsTest, AnEmptySelectionCountsNothing) {
  const AddressTotals totals = CountAddresses(RangeList());
  EXPECT_EQ(totals.range_count, 0u);
  EXPECT_EQ(totals.address_count, 0u);
  EXPECT_FALSE(totals.error.has_value());
}

TEST(AddressTotalsTest, NamesARangeInTheFilesCodePage) {
  try {
    // The extra byte follows the eighth number and is ignored, so this call must return. If it
    // threw, the message compared below would name the wrong range.
    CountRangeAddresses("1.0.0.0-1.0.0.0\xC0", CodePage::kWindows1251);
    // The end lies before the start, so the whole text is quoted, with the byte C0 turned into the
    // Cyrillic letter that it is in Windows-1251.
    CountRangeAddresses("1.0.0.9-1.0.0.0\xC0", CodePage::kWindows1251);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(),
                 "'1.0.0.9-1.0.0.0А' is not a valid address range");
  }
}

}  // namespace
}  // namespace kavrel
