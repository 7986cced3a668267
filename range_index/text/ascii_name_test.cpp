#include "range_index/text/ascii_name.h"

#include <gtest/gtest.h>

namespace kavrel {
namespace {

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

}  // namespace
}  // namespace kavrel
