/*
 * Checks AsciiName and LatinName against tables of places and expected names, printing the place
 * when a case fails. The expected spellings come from ICU's transliteration rules, so they also
 * pin how those rules are chained.
 */
#include "range_index/text/ascii_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kavrel {
namespace {

// Beyond plain Cyrillic, the cases cover a long dash that becomes "-" between two "_", a double
// blank that gives one "_", quotes and a slash that vanish without splitting the word, and names
// that come out empty.
TEST(AsciiNameTest, TransliteratesRussianPlaceNames) {
  const struct {
    const char* place;
    const char* name;
  } kCases[] = {
      {"Москва", "moskva"},
      {"Центральный федеральный округ", "tsentralnyy_federalnyy_okrug"},
      {"Нижний Новгород", "nizhniy_novgorod"},
      {"Ханты-Мансийский автономный округ — Югра",
       "khanty-mansiyskiy_avtonomnyy_okrug_-_yugra"},
      {"Орёл", "orel"},
      {"Town  of \"Ost\"/West", "town_of_ostwest"},
      {"  ", ""},
      {"", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(AsciiName(c.place), c.name) << c.place;
  }
}

// English names: Latin ones as they are, others in Latin letters.
TEST(AsciiNameTest, NamesPlacesForEnglishReaders) {
  // "Kraków" keeps its accent because all its letters are Latin, while "Orël-Москва" loses it
  // because the Cyrillic part has the whole text transliterated.
  const struct {
    const char* place;
    const char* name;
  } kCases[] = {
      {"Moscow", "Moscow"},
      {"São Paulo", "São Paulo"},
      {"Kraków (Old Town), \"Rynek\"", "Kraków (Old Town), \"Rynek\""},
      {"Москва", "Moskva"},
      {"Нижний Новгород", "Nizhniy Novgorod"},
      {"Советск", "Sovetsk"},
      {"Ханты-Мансийский автономный округ — Югра",
       "Khanty-Mansiyskiy avtonomnyy okrug - Yugra"},
      {"Αθήνα", "Athena"},
      {"Orël-Москва", "Orel-Moskva"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(LatinName(c.place), c.name) << c.place;
  }
  // Every script comes out in ASCII letters.
  for (const char* place : {"القاهرة", "תל אביב", "मुंबई", "กรุงเทพ", "東京"}) {
    // Only a non-empty ASCII result is asked for here, not a spelling.
    const std::string name = LatinName(place);
    EXPECT_FALSE(name.empty()) << place;
    EXPECT_TRUE(std::all_of(
        name.begin(), name.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << place << " gives " << name;
  }
}

}  // namespace
}  // namespace kavrel
