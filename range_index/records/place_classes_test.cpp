#include "range_index/records/place_classes.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrel {
namespace {

// Enough places to be keyed on two threads: places whose prefixes differ
// in case or accents alone share a class, the classes follow the order of
// their base letters across both halves, and places with a colon in a name
// form the last class.
TEST(PlaceClassesTest, GroupsPlacesOfEqualBaseLetters) {
  const Collator collator("ru_RU.UTF-8");
  std::string text;
  const char* const spellings[] = {"Town", "town", "T\xC3\xB3wn"};
  constexpr int kTowns = 3000;
  for (int i = 0; i < 3 * kTowns; ++i) {
    const int town = (i * 7) % kTowns;
    text += "1\t2\t1.0.0.0-1.0.0.1\tXY\t" + std::string(spellings[i / kTowns]) +
            std::to_string(town) + "\tArea\t" +
            (i % 1001 == 0 ? "Zone:" + std::to_string(i) : "Zone") + "\n";
  }
  LineParser parser;
  parser.Feed(text);
  const ParsedLines lines = parser.Finish();
  ASSERT_GE(lines.places.size(), 8000u);
  const PlaceClasses classes = ClassifyPlaces(lines, collator);
  ASSERT_TRUE(classes.has_colon_class);
  EXPECT_EQ(classes.places_in.back(), 9u);
  EXPECT_EQ(classes.places_in.size(), kTowns + 1u);
  const auto base_of = [&](std::uint32_t place) {
    std::u16string city;
    for (char c : lines.NamesOf(place).city) {
      if (c >= '0' && c <= '9') city += static_cast<char16_t>(c);
    }
    return city;
  };
  for (std::uint32_t a = 0; a < lines.places.size(); a += 7) {
    for (std::uint32_t b = 0; b < lines.places.size(); b += 13) {
      const bool a_colon = lines.NamesOf(a).district != "Zone";
      const bool b_colon = lines.NamesOf(b).district != "Zone";
      if (a_colon || b_colon) {
        EXPECT_EQ(classes.class_of[a] == classes.class_of[b],
                  a_colon && b_colon);
        continue;
      }
      const int order = collator.Compare(base_of(a), base_of(b));
      EXPECT_EQ(classes.class_of[a] == classes.class_of[b], order == 0);
      EXPECT_EQ(classes.class_of[a] < classes.class_of[b], order < 0);
    }
  }
}

}  // namespace
}  // namespace kavrel
