/*
 * Checks which locale name Collator settles on, and how its comparisons and sort keys order texts.
 * Most tests build a collator from a locale name and look at the sign of a comparison, or at
 * whether two keys are equal or ordered. One test goes through the environment instead, and so
 * changes variables shared by the whole process. The last test holds CompareEncoded to the order
 * that Compare gives the same texts once decoded.
 */
#include "range_index/text/collator.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "range_index/testing/test_support.h"
#include "range_index/text/code_page.h"

namespace kavrel {
namespace {

struct LocaleCase {
  const char* posix;
  const char* icu;
};

class CollatorLocaleTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(CollatorLocaleTest, OpensTheLocaleWithoutCodeSetOrModifier) {
  EXPECT_EQ(Collator(GetParam().posix).locale(), GetParam().icu);
}

// "C.UTF-8" must reach the same empty name as plain "C", even though it carries a code set.
INSTANTIATE_TEST_SUITE_P(Names, CollatorLocaleTest,
                         ::testing::Values(LocaleCase{"", ""},
                                           LocaleCase{"C", ""},
                                           LocaleCase{"POSIX", ""},
                                           LocaleCase{"C.UTF-8", ""},
                                           LocaleCase{"ru_RU.UTF-8", "ru_RU"},
                                           LocaleCase{"ru_RU.CP1251", "ru_RU"},
                                           LocaleCase{"de_DE@euro", "de_DE"}));

TEST(CollatorTest, IgnoresLetterCaseInTheCLocale) {
  const Collator collator("C");
  EXPECT_EQ(collator.Compare(u"Abc", u"abc"), 0);
  EXPECT_EQ(collator.Compare(u"TOWN", u"Town"), 0);
  // By code unit 'B' (0x42) would come before 'a' (0x61); here the letter decides, whichever of
  // the two words has the capital.
  EXPECT_LT(collator.Compare(u"apple", u"Banana"), 0);
  EXPECT_LT(collator.Compare(u"Apple", u"banana"), 0);
}

TEST(CollatorTest, IgnoresCyrillicCaseAndOrdersTheAlphabet) {
  for (const char* locale : {"C", "ru_RU.UTF-8"}) {
    const Collator collator(locale);
    EXPECT_EQ(collator.Compare(u"москва", u"МОСКВА"), 0) << locale;
    EXPECT_LT(collator.Compare(u"Екатеринбург", u"ёлки"), 0) << locale;
    // By code point ё (U+0451) stands after Ж (U+0416), so this holds only if ё is ordered beside
    // е.
    EXPECT_LT(collator.Compare(u"ёлки", u"Жуковский"), 0) << locale;
    EXPECT_LT(collator.Compare(u"Яблоко", u"ящик"), 0) << locale;
  }
}

TEST(CollatorTest, KeepsAccentsApart) {
  const Collator collator("C");
  EXPECT_NE(collator.Compare(u"e", u"é"), 0);
  // The primary key drops both accent and case, so e and É share one; the full key on the next
  // line still tells e from é.
  EXPECT_EQ(collator.PrimarySortKey(u"e"), collator.PrimarySortKey(u"É"));
  EXPECT_LT(collator.SortKey(u"e"), collator.SortKey(u"é"));
}

TEST(CollatorTest, FollowsTheUserLocaleVariables) {
  // Sets each variable, or unsets it when given null, so that an empty value and a missing one are
  // separate cases.
  const auto with = [](const char* lc_all, const char* lc_collate,
                       const char* lang) {
    for (auto [name, value] :
         {std::pair{"LC_ALL", lc_all}, std::pair{"LC_COLLATE", lc_collate},
          std::pair{"LANG", lang}}) {
      if (value == nullptr) {
        unsetenv(name);
      } else {
        // The 1 makes setenv replace the value left by the previous call.
        setenv(name, value, 1);
      }
    }
    return Collator::ForUserLocale().locale();
  };
  EXPECT_EQ(with("sv_SE.UTF-8", "ru_RU.UTF-8", "de_DE.UTF-8"), "sv_SE");
  // An empty LC_ALL counts as not set, so LC_COLLATE decides.
  EXPECT_EQ(with("", "ru_RU.UTF-8", "de_DE.UTF-8"), "ru_RU");
  EXPECT_EQ(with(nullptr, nullptr, "de_DE.UTF-8"), "de_DE");
  EXPECT_EQ(with(nullptr, nullptr, nullptr), "");
  EXPECT_EQ(with(nullptr, nullptr, "C"), "");
  // The last call has already unset the other two variables.
  unsetenv("LANG");
}

// A clone, for another thread, collates as its original, and outlives it.
TEST(CollatorTest, ACloneCollatesAsItsOriginal) {
  // Held in an optional so that the original can be destroyed while the clone is still in use.
  std::optional<Collator> original(std::in_place, "sv_SE");
  const Collator clone = original->Clone();
  const std::string key = original->PrimarySortKey(u"äpple");
  original.reset();
  EXPECT_GT(clone.Compare(u"ä", u"z"), 0);
  EXPECT_EQ(clone.PrimarySortKey(u"ÄPPLE"), key);
  EXPECT_EQ(clone.locale(), "sv_SE");
}

TEST(CollatorTest, SwedishSortsAUmlautAfterZ) {
  // The user's locale decides: Swedish puts ä after z, the root before.
  EXPECT_GT(Collator("sv_SE").Compare(u"ä", u"z"), 0);
  EXPECT_LT(Collator("C").Compare(u"ä", u"z"), 0);
}

// Texts compared as they stand in the file's code page order as their
// decoded texts do.
TEST(CollatorTest, ComparesEncodedTextsAsDecodedOnes) {
  // The long pair agrees on 100,008 characters and differs only by a final "0", so the order is
  // decided at the very end.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"1.2.3.4-1.2.3.5", "1.2.3.4-1.2.3.50"},
      {"Москва", "москва"},
      {"Москва", "Мурманск"},
      {"Ёлки", "Елки"},
      {"", "a"},
      {"1.2.3.4-" + std::string(100'000, '7'),
       "1.2.3.4-" + std::string(100'000, '7') + "0"},
  };
  const Collator collator("ru_RU");
  // Reduces a result to -1, 0 or 1, so that two comparisons are matched by direction and not by
  // size.
  const auto sign = [](int c) { return (c > 0) - (c < 0); };
  for (const auto& [a, b] : pairs) {
    const int expected = sign(collator.Compare(
        DecodeToUtf16(a, CodePage::kUtf8), DecodeToUtf16(b, CodePage::kUtf8)));
    EXPECT_EQ(sign(collator.CompareEncoded(a, b, CodePage::kUtf8)), expected)
        << a.substr(0, 40) << " / " << b.substr(0, 40);
    // Swapping the arguments must flip the sign; equal texts stay at 0.
    EXPECT_EQ(sign(collator.CompareEncoded(b, a, CodePage::kUtf8)), -expected);
    const std::string a1251 = testing::ToCp1251(a);
    const std::string b1251 = testing::ToCp1251(b);
    EXPECT_EQ(
        sign(collator.CompareEncoded(a1251, b1251, CodePage::kWindows1251)),
        expected)
        << a.substr(0, 40) << " / " << b.substr(0, 40);
  }
}

}  // namespace
}  // namespace kavrel
