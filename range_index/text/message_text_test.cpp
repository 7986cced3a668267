/*
 * Compares the exact output of QuoteForMessage with a table of named cases, each run as its own
 * test; a separate test passes a quote mark other than the default.
 */
#include "range_index/text/message_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrel {
namespace {

struct QuoteCase {
  const char* name;
  std::string text;
  CodePage code_page;
  std::string quoted;
};

// GoogleTest finds this by argument-dependent lookup; without it a parameter would be printed as
// the raw bytes of the struct.
void PrintTo(const QuoteCase& test, std::ostream* out) { *out << test.name; }

class QuoteForMessageTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteForMessageTest, QuotesCutsAndEscapes) {
  const QuoteCase& test = GetParam();
  EXPECT_EQ(QuoteForMessage(test.text, test.code_page), test.quoted);
}

// In BrokenUtf8ShownAsBytes, 0xD0 opens a two-byte sequence that 0xFF cannot continue, so 0xD0 is
// escaped alone and 0xFF on the next turn.
INSTANTIATE_TEST_SUITE_P(
    Texts, QuoteForMessageTest,
    ::testing::Values(
        QuoteCase{"Empty", "", CodePage::kUtf8, "''"},
        QuoteCase{"Plain", "10.0.0.x", CodePage::kUtf8, "'10.0.0.x'"},
        QuoteCase{"Utf8Kept", "Город", CodePage::kUtf8, "'Город'"},
        QuoteCase{"Windows1251Decoded", "\xC3\xEE\xF0\xEE\xE4",
                  CodePage::kWindows1251, "'Город'"},
        QuoteCase{"TerminalEscapeShownEscaped", "\x1B[2Jx\x7F\t",
                  CodePage::kUtf8, "'\\x1B[2Jx\\x7F\\x09'"},
        QuoteCase{"BrokenUtf8ShownAsBytes", "a\xD0\xFF", CodePage::kUtf8,
                  "'a\\xD0\\xFF'"},
        QuoteCase{"HundredCharactersWhole", std::string(100, 'a'),
                  CodePage::kUtf8, "'" + std::string(100, 'a') + "'"},
        QuoteCase{"LongerCutAfterHundred", std::string(50'000'000, '7'),
                  CodePage::kUtf8, "'" + std::string(100, '7') + "\u2026'"},
        QuoteCase{"CutCountsCharactersNotBytes",
                  [] {
                    std::string text;
                    // Я takes two bytes in UTF-8, so this text is 202 bytes long; a cut by bytes
                    // would keep 50 letters where 100 are expected.
                    for (int i = 0; i < 101; ++i) text += "Я";
                    return text;
                  }(),
                  CodePage::kUtf8,
                  [] {
                    std::string text = "'";
                    for (int i = 0; i < 100; ++i) text += "Я";
                    return text + "\u2026'";
                  }()}),
    [](const ::testing::TestParamInfo<QuoteCase>& info) {
      // GoogleTest needs these names to be unique and free of spaces and punctuation.
      return std::string(info.param.name);
    });

TEST(QuoteForMessageTest, TakesTheQuoteGiven) {
  EXPECT_EQ(QuoteForMessage("x.y", CodePage::kUtf8, '"'), "\"x.y\"");
}

}  // namespace
}  // namespace kavrel
