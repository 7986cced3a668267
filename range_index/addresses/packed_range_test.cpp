/*
 * Checks range texts of digits, dots and dashes against their packed form: unpacking gives back
 * the text, packing while skipping blanks agrees with packing the stripped text, and packed values
 * order as the texts do. RoundTrip turns a refusal into a marker text, so one string comparison
 * covers both outcomes.
 */
#include "range_index/addresses/packed_range.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrel {
namespace {

std::string RoundTrip(std::string_view text) {
  PackedRange packed;
  if (!PackRange(text, packed)) return "<does not pack>";
  // The length comes from the packed value alone, so a wrong one also fails the comparison.
  std::string out(PackedLength(packed), '?');
  UnpackRange(packed, out.data());
  return out;
}

TEST(PackedRangeTest, PacksWellFormedRangesBackToTheSameText) {
  for (std::string_view text :
       {"", "-", "0", "1.2.3.4-5.6.7.8", "255.255.255.255-255.255.255.255",
        "0123456789.-0123456789.-0123456", "9999999999999999"}) {
    EXPECT_EQ(RoundTrip(text), text);
  }
}

TEST(PackedRangeTest, RefusesOtherCharactersAndLongTexts) {
  EXPECT_EQ(RoundTrip("1.2.3.4/5"), "<does not pack>");
  EXPECT_EQ(RoundTrip("1 2"), "<does not pack>");
  // One character past the longest text that packs, 31.
  EXPECT_EQ(RoundTrip(std::string(32, '1')), "<does not pack>");
}

// Blanks left out while packing give what packing the text without them
// gives, up to the longest text that packs.
TEST(PackedRangeTest, PacksWithoutBlanksAsWithoutThem) {
  const std::string longest = "255.255.255.255-255.255.255.255";
  // Length counts after blanks are dropped: the padded longest text has 33 characters but packs as
  // 31, while the spaced digits still number 32 and are refused.
  for (const std::string& text : std::vector<std::string>{
           "", " ", "1.2.3.0 - 1.2.3.255", " 1 . 2 ", "0123456789012345",
           "0123456789012345 6", "1.0.0.0/8", "1.0.0.x", " " + longest + " ",
           longest + "5",
           "1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 "
           "0 1 2"}) {
    std::string without = text;
    std::erase(without, ' ');
    PackedRange expected;
    // Starts nonzero, so bits left over from before would show in the comparison.
    PackedRange packed{1, 1};
    const bool packs = PackRange(without, expected);
    EXPECT_EQ(PackRangeWithoutBlanks(text, packed), packs) << text;
    if (packs) {
      EXPECT_EQ(packed, expected) << text;
    }
  }
}

TEST(PackedRangeTest, ComparesAsTheTextsCharacterByCharacter) {
  const auto pack = [](std::string_view text) {
    PackedRange packed;
    EXPECT_TRUE(PackRange(text, packed)) << text;
    return packed;
  };
  EXPECT_LT(pack("1"), pack("1.0"));
  EXPECT_LT(pack("10.0.0.0"), pack("9.0.0.0"));
  // In ASCII '-' comes before '.', and '.' before the digits.
  EXPECT_LT(pack("1-2"), pack("1.2"));
  EXPECT_LT(pack("1.2"), pack("102"));
  // Only the length differs here, and the shorter text comes first.
  EXPECT_LT(pack("0000000000000000"), pack("00000000000000000"));
  EXPECT_EQ(pack("12.3"), pack("12.3"));
}

}  // namespace
}  // namespace kavrel
