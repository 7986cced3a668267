/*
 * Checks how a language code is matched to a source's list and how one is taken from the locale.
 * The second test changes ICU's process-wide default locale, so it saves and restores it.
 */
#include "range_index/sources/source_lines.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <string>
#include <vector>

namespace kavrel {
namespace {

TEST(SourceLinesTest, MatchLanguageFindsTheLocalesLanguageAsTheFileNamesIt) {
  const std::vector<std::string> geoip = {"de", "en",    "es", "fr",
                                          "ja", "pt-BR", "ru", "zh-CN"};
  // "PT_br" covers both the underscore and the case; "pt-PT" finds neither itself nor "pt", and so
  // falls to "pt-BR".
  const struct {
    const char* wanted;
    const char* matched;
  } kCases[] = {
      {"zh-CN", "zh-CN"}, {"zh", "zh-CN"},    {"zh_TW", "zh-CN"},
      {"pt", "pt-BR"},    {"PT_br", "pt-BR"}, {"pt-PT", "pt-BR"},
      {"ru-RU", "ru"},    {"ru", "ru"},       {"en-US", "en"},
      {"fi-FI", "fi"},  // none of Finnish: the readers fall back to English
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(MatchLanguage(c.wanted, geoip), c.matched) << c.wanted;
  }
}

TEST(SourceLinesTest, TheUsersLanguageKeepsTheLocalesCountry) {
  const icu::Locale before = icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  for (const auto& [locale, language] :
       {std::pair{"zh_CN", "zh-CN"}, std::pair{"pt_BR", "pt-BR"},
        std::pair{"ru", "ru"}}) {
    icu::Locale::setDefault(icu::Locale(locale), status);
    EXPECT_EQ(NamesLanguage({}), language) << locale;
  }
  // The default locale is still "ru" here, which shows that a language in the options wins.
  EXPECT_EQ(NamesLanguage({"de"}), "de");
  // Reached even after a mismatch, since EXPECT_EQ does not leave the test.
  icu::Locale::setDefault(before, status);
}

}  // namespace
}  // namespace kavrel
