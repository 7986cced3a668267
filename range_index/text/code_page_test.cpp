/*
 * Checks detection, decoding and encoding of the two code pages on short literals, with
 * windows-1251 bytes and ill-formed UTF-8 spelled as hex escapes. The validator cases are a
 * parameterized suite, so each text is reported as a test of its own.
 */
#include "range_index/text/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrel {
namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
};

// GoogleTest finds this overload by argument type and shows the case's name in messages instead of
// a dump of the struct's bytes.
void PrintTo(const Utf8Case& test, std::ostream* out) { *out << test.name; }

class Utf8ValidatorTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ValidatorTest, JudgesTheTextWhateverItsPieces) {
  const Utf8Case& test = GetParam();
  EXPECT_EQ(DetectCodePage(test.bytes) == CodePage::kUtf8, test.valid);
  // The cut runs from 0 to the full size, so the first or the second piece is also empty once, and
  // every multi-byte sequence is split at each of its inner positions.
  for (size_t cut = 0; cut <= test.bytes.size(); ++cut) {
    Utf8Validator validator;
    validator.Feed(std::string_view(test.bytes).substr(0, cut));
    validator.Feed(std::string_view(test.bytes).substr(cut));
    EXPECT_EQ(validator.IsValid(), test.valid) << "cut at " << cut;
  }
}

// The invalid texts fail at different points: C0 as a lead, E0 80, ED A0 and F4 90 at the second
// byte. "abc\xD0" has no wrong byte and fails only because a continuation is still pending at the
// end.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8ValidatorTest,
    ::testing::Values(
        Utf8Case{"Empty", "", true}, Utf8Case{"Ascii", "Moscow\t1.2.3.4", true},
        Utf8Case{"Cyrillic", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
                 true},
        Utf8Case{"ThreeAndFourBytes", "\xE2\x82\xAC \xF0\x9F\x98\x80", true},
        Utf8Case{"Windows1251Cyrillic", "\xCC\xEE\xF1\xEA\xE2\xE0", false},
        Utf8Case{"Overlong", "\xC0\x80", false},
        Utf8Case{"OverlongThreeBytes", "\xE0\x80\xAF", false},
        Utf8Case{"Surrogate", "\xED\xA0\x80", false},
        Utf8Case{"AboveUnicode", "\xF4\x90\x80\x80", false},
        Utf8Case{"TruncatedAtTheEnd", "abc\xD0", false},
        Utf8Case{"LoneContinuation", "a\x80z", false}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) {
      // Becomes part of the test's name, so the names must be unique and made of letters, digits
      // and underscores.
      return std::string(info.param.name);
    });

TEST(DecodeTest, DecodesWindows1251) {
  EXPECT_EQ(DecodeToUtf16("\xCC\xEE\xF1\xEA\xE2\xE0 1", CodePage::kWindows1251),
            u"Москва 1");
  EXPECT_EQ(DecodeToUtf8("\xB8\xA8", CodePage::kWindows1251), "ёЁ");
}

TEST(DecodeTest, DecodesUtf8) {
  EXPECT_EQ(DecodeToUtf16("Москва", CodePage::kUtf8), u"Москва");
  EXPECT_EQ(DecodeToUtf8("Москва", CodePage::kUtf8), "Москва");
}

TEST(EncodeTest, EncodesWhatDecodesBack) {
  EXPECT_EQ(EncodeFromUtf8("Москва ёЁ 1", CodePage::kWindows1251),
            "\xCC\xEE\xF1\xEA\xE2\xE0 \xB8\xA8 1");
  // The same text has no windows-1251 bytes but passes through unchanged as UTF-8.
  EXPECT_EQ(EncodeFromUtf8("東京", CodePage::kWindows1251), std::nullopt);
  EXPECT_EQ(EncodeFromUtf8("東京", CodePage::kUtf8), "東京");
}

}  // namespace
}  // namespace kavrel
