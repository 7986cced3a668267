/*
 * Checks the category lists against texts parsed in memory: which values a list holds, in what
 * order, and that the three lists built at once equal those built singly. Lines go through Parse,
 * and List copies the resulting views into strings for comparison with the expected values. The
 * last test compares the lists directly, while the records they view are still alive.
 */
#include "range_index/records/category_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

using testing::Line;
using testing::Parse;

// Returns copies, so the result stays valid after `records` is gone. The collator is needed only
// while the list is built, so a temporary will do.
std::vector<std::string> List(const RecordList& records, Field field,
                              const char* locale = "C") {
  std::vector<std::string> list;
  for (std::string_view value :
       BuildCategoryList(records, field, Collator(locale))) {
    list.emplace_back(value);
  }
  return list;
}

TEST(CategoryListTest, ListsEachValueOnceSorted) {
  const RecordList records = Parse(Line("1", "Tver", "Tverskaya", "Central") +
                                   Line("2", "perm", "Permsky", "Volga") +
                                   Line("3", "Tver", "Tverskaya", "Central") +
                                   Line("4", "Kirov", "Kirovskaya", "Volga"));
  // Plain byte order would put Tver before perm, as capitals have the lower codes.
  EXPECT_EQ(List(records, Field::kCity),
            (std::vector<std::string>{"Kirov", "perm", "Tver"}));
  EXPECT_EQ(List(records, Field::kRegion),
            (std::vector<std::string>{"Kirovskaya", "Permsky", "Tverskaya"}));
  EXPECT_EQ(List(records, Field::kDistrict),
            (std::vector<std::string>{"Central", "Volga"}));
}

TEST(CategoryListTest, KeepsValuesThatDifferOnlyInCase) {
  // Collating equal, they stand in the order of their bytes.
  const RecordList records =
      Parse(Line("1", "Town", "r", "d") + Line("2", "TOWN", "r", "d") +
            Line("3", "town", "r", "d") + Line("4", "Town", "r", "d"));
  EXPECT_EQ(List(records, Field::kCity),
            (std::vector<std::string>{"TOWN", "Town", "town"}));
}

TEST(CategoryListTest, TakesValuesWholeAndMissingFieldsAsEmpty) {
  // The blank first line adds no value, the second ends after its city and so gives an empty
  // region and district, and the colon in Ost:Brin does not split the name.
  const RecordList records = Parse(
      "\r\n1\t2\t3\tXY\tOld Town\r\n1\t2\t3-4\tXY\tOst:Brin\tArea\tZone\r\n");
  EXPECT_EQ(List(records, Field::kCity),
            (std::vector<std::string>{"Old Town", "Ost:Brin"}));
  EXPECT_EQ(List(records, Field::kRegion),
            (std::vector<std::string>{"", "Area"}));
  EXPECT_EQ(List(records, Field::kDistrict),
            (std::vector<std::string>{"", "Zone"}));
}

// Russian collation puts Cyrillic before Latin; the root puts Latin first.
TEST(CategoryListTest, SortsCyrillicByTheUsersLocale) {
  const RecordList records = Parse(
      testing::ToCp1251(
          Line("1", "Ярославль", "r", "d") + Line("2", "москва", "r", "d") +
          Line("3", "Екатеринбург", "r", "d") + Line("4", "Ёлкино", "r", "d") +
          Line("5", "Abakan", "r", "d")),
      "ru_RU");
  // The lists view the bytes as parsed, windows-1251 here, so the expected names need the same
  // encoding.
  const auto encoded = [](std::vector<const char*> cities) {
    std::vector<std::string> list;
    for (const char* city : cities) list.push_back(testing::ToCp1251(city));
    return list;
  };
  // By bytes Ёлкино would come before Екатеринбург, and москва after Ярославль.
  EXPECT_EQ(
      List(records, Field::kCity, "ru_RU"),
      encoded({"Екатеринбург", "Ёлкино", "москва", "Ярославль", "Abakan"}));
  EXPECT_EQ(
      List(records, Field::kCity, "C"),
      encoded({"Abakan", "Екатеринбург", "Ёлкино", "москва", "Ярославль"}));
}

TEST(CategoryListTest, NoLinesGiveEmptyLists) {
  // Blank lines make no record, so not even the empty value is listed.
  const RecordList records = Parse("\r\n\r\n");
  EXPECT_TRUE(List(records, Field::kCity).empty());
  EXPECT_TRUE(List(records, Field::kDistrict).empty());
}

// The three lists at once, the cities sorted in parts on several threads
// when they are many, are the lists built one by one; cities that collate
// equal (TOWN and Town) keep the order of their bytes across the parts.
TEST(CategoryListTest, BuildsTheThreeListsAtOnceAsOneByOne) {
  for (const int cities : {3, 5000, 21000}) {
    std::string text;
    for (int i = 0; i < cities; ++i) {
      // 7919 shares no factor with 3, 5000 or 21000, so `number` takes each value below `cities`
      // once, in mixed order: for 3 cities 0, 2, 1, giving TOWN0, TOWN1 and Town0.
      const int number = i * 7919 % cities;
      text +=
          Line(std::to_string(i),
               (number % 2 == 0 ? "TOWN" : "Town") + std::to_string(number / 2),
               i % 2 == 0 ? "Area" : "area", "Zone" + std::to_string(i % 3));
    }
    const RecordList records = Parse(text);
    const Collator collator("sv_SE");
    const CategoryLists lists = BuildCategoryLists(records, collator);
    EXPECT_EQ(lists.cities, BuildCategoryList(records, Field::kCity, collator));
    EXPECT_EQ(lists.regions,
              BuildCategoryList(records, Field::kRegion, collator));
    EXPECT_EQ(lists.districts,
              BuildCategoryList(records, Field::kDistrict, collator));
    // Comparing the lists with each other would not show a city lost from both.
    EXPECT_EQ(lists.cities.size(), static_cast<std::size_t>(cities));
  }
}

}  // namespace
}  // namespace kavrel
