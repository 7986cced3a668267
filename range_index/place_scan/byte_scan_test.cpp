/*
 * Tests the byte scans by comparing them with slow references that look at one position at a time.
 * OneByOne and FieldValuesOneByOne work out the expected answer for a text, and the scans must
 * give it at every step the processor takes, so wide and narrow steps are held to the same
 * results. Texts are built to put awkward bytes on the edges of steps, or drawn from generators
 * with fixed seeds. Only the last check of the field search has its offsets written out by hand.
 */
#include "range_index/place_scan/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "range_index/text/code_page.h"

namespace kavrel {
namespace {

// The UTF-8 verdict comes from Utf8Validator, fed the whole text at once, so a sequence cut off at
// the end counts as malformed.
LineEndsAndUtf8 OneByOne(std::string_view text) {
  LineEndsAndUtf8 expected;
  // CR and LF count separately, so "a\r\nb" has two line ends.
  for (const char c : text) expected.line_ends += c == '\n' || c == '\r';
  Utf8Validator validator;
  validator.Feed(text);
  expected.utf8 = validator.IsValid();
  expected.zero = text.find('\0') != text.npos;
  expected.colon = text.find(':') != text.npos;
  return expected;
}

// As one by one, at every step this processor takes.
void ExpectAsOneByOne(const std::string& text) {
  const LineEndsAndUtf8 expected = OneByOne(text);
  for (const ScanStep step : ScanStepsHere()) {
    const LineEndsAndUtf8 scanned =
        ScanLineEndsAndUtf8(text, Utf8Check::kChecked, step);
    // Names the step by its enum number: 0 for 64 bytes, 1 for 32, 2 for one by one.
    const std::string what = ::testing::PrintToString(text) + " at step " +
                             std::to_string(static_cast<int>(step));
    EXPECT_EQ(scanned.line_ends, expected.line_ends) << what;
    EXPECT_EQ(scanned.utf8, expected.utf8) << what;
    EXPECT_EQ(scanned.zero, expected.zero) << what;
    EXPECT_EQ(scanned.colon, expected.colon) << what;
    // Without the UTF-8 check, the same counts and zeros.
    const LineEndsAndUtf8 unchecked =
        ScanLineEndsAndUtf8(text, Utf8Check::kNotChecked, step);
    EXPECT_EQ(unchecked.line_ends, expected.line_ends) << what;
    // Stays true even for malformed text, since nothing was checked.
    EXPECT_TRUE(unchecked.utf8) << what;
    EXPECT_EQ(unchecked.zero, expected.zero) << what;
    EXPECT_EQ(unchecked.colon, expected.colon) << what;
  }
}

// Each sequence (and a zero byte) at every offset around the 32-byte steps,
// among ASCII and line ends, and at the very end.
TEST(ByteScanTest, ChecksUtf8AndFindsZerosAsTheValidatorAndMemchrDo) {
  // Well-formed and malformed sequences stand together without a verdict on each: the validator
  // supplies it.
  std::vector<std::string> sequences = {"\xC3\xA9",
                                        "\xE2\x82\xAC",
                                        "\xF0\x9F\x98\x80",
                                        "\xF4\x8F\xBF\xBF",
                                        "\xEF\xBF\xBF",
                                        "\xED\x9F\xBF",
                                        "\xEE\x80\x80",
                                        "\xC0\x80",
                                        "\xC1\xBF",
                                        "\xE0\x80\x80",
                                        "\xE0\x9F\xBF",
                                        "\xF0\x80\x80\x80",
                                        "\xF0\x8F\xBF\xBF",
                                        "\xED\xA0\x80",
                                        "\xED\xBF\xBF",
                                        "\xF4\x90\x80\x80",
                                        "\xF5\x80\x80\x80",
                                        "\xF8\x88\x80\x80\x80",
                                        "\xFF",
                                        "\x80",
                                        "\xBF\xBF",
                                        "\xC3",
                                        "\xE2\x82",
                                        "\xF0\x9F\x98",
                                        "\xC3\xA9\xA9",
                                        "\xE2\x82\xAC\x80",
                                        "\xC3\xC3\xA9",
                                        "\xD0\xA6\xD0\xB5",
                                        "\xC6\xF2\xE0"};
  // Built by length, as a "\0" literal would become an empty string.
  sequences.push_back(std::string(1, '\0'));
  sequences.push_back(":");
  for (const std::string& sequence : sequences) {
    // Offsets up to 139 move the start of a sequence through two whole 64-byte steps and into a
    // third.
    for (std::size_t offset = 0; offset < 140; ++offset) {
      std::string text(offset, 'a');
      // Line ends fall at 3, 14, 25 and so on, LF at odd places and CR at even ones.
      for (std::size_t i = 3; i < offset; i += 11)
        text[i] = i % 2 ? '\n' : '\r';
      ExpectAsOneByOne(text + sequence);
      // The 44 bytes added put the start of the sequence inside a full 32-byte step at every
      // offset, where the text above may end within one.
      ExpectAsOneByOne(text + sequence + "\tz\r\n" + std::string(40, 'q'));
    }
  }
}

TEST(ByteScanTest, ChecksEveryPairAndRandomTextsAsTheValidatorDoes) {
  // Across a 32-byte step, a 16-byte lane and a 64-byte step.
  for (const std::size_t before : {30, 47, 62}) {
    for (int first = 0; first < 256; ++first) {
      for (int second = 0; second < 256; ++second) {
        std::string text(before, 'x');
        text += static_cast<char>(first);
        text += static_cast<char>(second);
        // The two continuation bytes can complete what the pair begins: F0 9F becomes a whole
        // character, while after C3 A9 they are strays and the text is malformed.
        text += "\xA9\x80y";
        ExpectAsOneByOne(text);
      }
    }
  }
  // Texts of whole characters, now and then broken by a byte of any value.
  const std::vector<std::string> pieces = {"a",
                                           "\t",
                                           "\n",
                                           "\r",
                                           "\xC3\xA9",
                                           "\xE2\x82\xAC",
                                           "\xF0\x9F\x98\x80",
                                           "\xD0\x91"};
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Counts pieces, not bytes; 0 gives the empty text.
    const int length = static_cast<int>(random() % 300);
    for (int i = 0; i < length; ++i) {
      // About one piece in 40 is a random byte, so short texts often stay well-formed and long
      // ones are mostly broken.
      if (random() % 40 == 0) {
        text += static_cast<char>(random() % 256);
      } else {
        text += pieces[random() % pieces.size()];
      }
    }
    ExpectAsOneByOne(text);
  }
}

std::vector<std::uint32_t> FieldValuesOneByOne(std::string_view text,
                                               std::string_view value) {
  std::vector<std::uint32_t> offsets;
  // Starts at 1 because a tab must come before the value: in "\ta\ta", "a" is found at 1 and 3,
  // but a value at offset 0 is not.
  for (std::size_t at = 1; at + value.size() <= text.size(); ++at) {
    const std::size_t after = at + value.size();
    if (text[at - 1] == '\t' && text.substr(at, value.size()) == value &&
        (after == text.size() || text[after] == '\t' || text[after] == '\n' ||
         text[after] == '\r')) {
      offsets.push_back(static_cast<std::uint32_t>(at));
    }
  }
  return offsets;
}

// Texts of few letters, so that values are found often, in fields that
// hold them whole, in part and overlapped, across the 32-byte steps.
TEST(ByteScanTest, FindsTheFieldsThatHoldAValue) {
  const std::string letters = "\t\t\nab\r";
  const std::vector<std::string> values = {"a",
                                           "b",
                                           "ab",
                                           "aab",
                                           "ba",
                                           "abababababababababababababababab"
                                           "ab"};
  std::mt19937 random(11);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 300);
    for (int i = 0; i < length; ++i) text += letters[random() % letters.size()];
    for (const std::string& value : values) {
      for (const ScanStep step : ScanStepsHere()) {
        // Fresh for each search, because FindFieldValues appends to what the vector holds.
        std::vector<std::uint32_t> found;
        FindFieldValues(text, value, found, step);
        // Comparing whole vectors also checks the ascending order and that no offset comes twice.
        EXPECT_EQ(found, FieldValuesOneByOne(text, value))
            << ::testing::PrintToString(text) << " " << value << " at step "
            << static_cast<int>(step);
      }
    }
  }
  std::vector<std::uint32_t> found;
  FindFieldValues("1\t2\tBaři\tBaři\r3\tBaři", "Baři", found);
  // Offsets are in bytes and "ř" takes two, so the first value covers 4 to 8 and the next starts
  // at 10. The three end at a tab, a CR and the text's end.
  EXPECT_EQ(found, (std::vector<std::uint32_t>{4, 10, 18}));
}

}  // namespace
}  // namespace kavrel
