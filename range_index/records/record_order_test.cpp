#include "range_index/records/record_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

using testing::Line;
using testing::Parse;
using testing::Texts;

// The order by definition: collation keys of whole record texts, ties broken
// by the bytes.
std::vector<std::string> ReferenceOrder(std::vector<std::string> texts,
                                        const Collator& collator,
                                        CodePage code_page) {
  std::vector<std::pair<std::string, std::string>> keyed;
  for (std::string& text : texts) {
    keyed.emplace_back(collator.SortKey(DecodeToUtf16(text, code_page)),
                       std::move(text));
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> sorted;
  for (auto& [key, text] : keyed) sorted.push_back(std::move(text));
  return sorted;
}

TEST(RecordOrderTest, SortsByTheWholeRecordText) {
  // A range beginning "10." sorts before one beginning "9.": text order.
  const RecordList records = Parse(Line("9.0.0.0 - 9.0.0.255", "c", "r", "d") +
                                   Line("10.0.0.0 - 10.0.0.9", "c", "r", "d") +
                                   Line("1.0.0.0 - 1.0.0.9", "b", "r", "d") +
                                   Line("1.0.0.0 - 1.0.0.9", "a", "r", "D"));
  EXPECT_EQ(Texts(records),
            (std::vector<std::string>{
                "D:r:a:1.0.0.0-1.0.0.9", "d:r:b:1.0.0.0-1.0.0.9",
                "d:r:c:10.0.0.0-10.0.0.9", "d:r:c:9.0.0.0-9.0.0.255"}));
}

TEST(RecordOrderTest, CaseVariantsOfAPlaceInterleaveByRange) {
  // Town and TOWN collate equal, so their ranges decide, then the bytes.
  const RecordList records = Parse(Line("1.0.0.2-1.0.0.2", "Town", "r", "d") +
                                   Line("1.0.0.1-1.0.0.1", "TOWN", "r", "d") +
                                   Line("1.0.0.3-1.0.0.3", "TOWN", "r", "d") +
                                   Line("1.0.0.2-1.0.0.2", "TOWN", "r", "d"));
  EXPECT_EQ(Texts(records),
            (std::vector<std::string>{
                "d:r:TOWN:1.0.0.1-1.0.0.1", "d:r:TOWN:1.0.0.2-1.0.0.2",
                "d:r:Town:1.0.0.2-1.0.0.2", "d:r:TOWN:1.0.0.3-1.0.0.3"}));
}

TEST(RecordOrderTest, ColonsInNamesCollateAsPartOfTheText) {
  // "c:d" as a city holds a fourth colon; the whole text still decides.
  const RecordList records =
      Parse(Line("e", "c", "b", "a") + Line("1", "c:d", "b", "a") +
            Line("1", "c", "b", "a"));
  EXPECT_EQ(Texts(records), ReferenceOrder({"a:b:c:e", "a:b:c:d:1", "a:b:c:1"},
                                           Collator("C"), CodePage::kUtf8));
}

// Records from a small pool of awkward names and ranges, in many orders and
// locales, must come out exactly as the definition orders them.
TEST(RecordOrderTest, EqualsFullCollationOnAwkwardRecords) {
  const std::vector<std::string> names = {
      "Town",   "TOWN",   "town", "Tówn", "Old Town", "Ost:Brin",
      "a",      "A",      "",     "Zone", "Zone A",   "\x01Zone",
      "Москва", "МОСКВА", "a-b",  "ab"};
  const std::vector<std::string> ranges = {"10.0.0.1-10.0.0.5",
                                           "9.0.0.0-9.0.0.1",
                                           "10.0.0.1-10.0.0.5",
                                           "",
                                           "abc",
                                           "1:2",
                                           "1.0.0.0-1.0.0.0",
                                           "Z.0",
                                           "255.255.255.255-255.255.255.255",
                                           "1.2.3.4-1.2.3.4.5.6.7.8.9.0.1"};
  std::mt19937 random(7);
  for (const char* locale : {"C", "ru_RU", "sv_SE", "th_TH"}) {
    for (int round = 0; round < 20; ++round) {
      std::string file;
      std::vector<std::string> texts;
      for (int line = 0; line < 60; ++line) {
        const auto pick = [&](const std::vector<std::string>& pool) {
          return pool[random() % pool.size()];
        };
        const std::string range = pick(ranges), city = pick(names),
                          region = pick(names), district = pick(names);
        file += Line(range, city, region, district);
        texts.push_back(district + ":" + region + ":" + city + ":" + range);
      }
      const RecordList records = Parse(file, locale);
      ASSERT_EQ(Texts(records),
                ReferenceOrder(texts, Collator(locale), CodePage::kUtf8))
          << locale << " round " << round;
    }
  }
}

// Many well-formed records with a few among them that leave the fast path:
// names with colons, ranges that do not pack, a city in two cases. The few
// are placed among the many one by one; the order must be the definition's.
TEST(RecordOrderTest, EqualsFullCollationWhenAFewRecordsLeaveTheFastPath) {
  const std::vector<std::string> cities = {"Москва", "Тверь", "Пермь",
                                           "Old Town"};
  const std::vector<std::string> odd_cities = {"Ост:Брин", "Пермь:", ":",
                                               "Москва:Тверь", "МОСКВА"};
  // Texts longer than 4 KiB are compared without collation keys.
  std::string cyrillic;
  for (int i = 0; i < 2100; ++i) cyrillic += i % 7 ? "ё" : "Е";
  const std::vector<std::string> odd_ranges = {
      "",
      "abc",
      "1.2.3.4-1.2.3.4.5",
      "10.0.0.0-10.0.0.256",
      "1:2",
      "1.2.3.4-" + std::string(5000, '7'),
      "1.2.3.4-" + std::string(5000, '7') + "0",
      std::string(4100, '7'),
      cyrillic};
  for (const char* locale : {"C", "ru_RU", "sv_SE"}) {
    std::mt19937 random(13);
    std::string file;
    std::vector<std::string> texts;
    for (int line = 0; line < 3000; ++line) {
      std::string city = cities[random() % cities.size()];
      std::string range = std::to_string(random() % 256) + ".0.0." +
                          std::to_string(random() % 256) + "-" +
                          std::to_string(random() % 256) + ".1.1.1";
      if (line % 97 == 5) city = odd_cities[random() % odd_cities.size()];
      if (line % 89 == 7) range = odd_ranges[random() % odd_ranges.size()];
      file += Line(range, city, "Область", "Округ");
      texts.push_back("Округ:Область:" + city + ":" + range);
    }
    const RecordList records = Parse(file, locale);
    EXPECT_EQ(Texts(records),
              ReferenceOrder(texts, Collator(locale), CodePage::kUtf8))
        << locale;
  }
}

TEST(RecordOrderTest, EqualsFullCollationOnWellFormedRecords) {
  std::mt19937 random(11);
  const std::vector<std::string> cities = {"Москва", "Тверь", "Пермь",
                                           "Санкт-Петербург", "Old Town"};
  std::string file;
  std::vector<std::string> texts;
  for (int line = 0; line < 2000; ++line) {
    const std::string city = cities[random() % cities.size()];
    std::string range;
    for (int part = 0; part < 8; ++part) {
      range += std::to_string(random() % 256) + (part == 3  ? " - "
                                                 : part < 7 ? "."
                                                            : "");
    }
    file += Line(range, city, "Область", "Округ");
    range.erase(std::remove(range.begin(), range.end(), ' '), range.end());
    texts.push_back("Округ:Область:" + city + ":" + range);
  }
  const std::string cp1251 = testing::ToCp1251(file);
  std::vector<std::string> expected;
  for (const std::string& text :
       ReferenceOrder(texts, Collator("ru_RU"), CodePage::kUtf8)) {
    expected.push_back(testing::ToCp1251(text));
  }
  const RecordList records = Parse(cp1251, "ru_RU");
  EXPECT_EQ(records.code_page(), CodePage::kWindows1251);
  EXPECT_EQ(Texts(records), expected);
}

// Thousands of ranges of one place that share long beginnings, many of
// them equal and some as long as a packed range can be: the sort by
// packed ranges goes down to their last characters.
TEST(RecordOrderTest, EqualsFullCollationOnRangesSharingLongBeginnings) {
  std::mt19937 random(12);
  const std::vector<std::string> beginnings = {
      "10.0.0.", "10.0.0.1", "100.100.100.100-100.100.100.", "1.2.3.4-1.2.3."};
  std::string file;
  std::vector<std::string> texts;
  for (int line = 0; line < 6000; ++line) {
    const std::string range =
        beginnings[random() % beginnings.size()] +
        std::to_string(random() % 3 == 0 ? 7 : random() % 256);
    file += Line(range, "Москва", "Москва", "Центральный");
    texts.push_back("Центральный:Москва:Москва:" + range);
  }
  const RecordList records = Parse(file, "ru_RU");
  EXPECT_EQ(Texts(records),
            ReferenceOrder(texts, Collator("ru_RU"), CodePage::kUtf8));
}

// A list large enough to be distributed out of place on two threads:
// places whose records lie all over the file, one of them also written in
// lower case, and a few ranges that do not pack.
TEST(RecordOrderTest, EqualsFullCollationOnAListForTwoThreads) {
  std::mt19937 random(13);
  const std::vector<std::string> cities = {"Москва", "москва",   "Тверь",
                                           "Пермь",  "Old Town", "Омск"};
  std::string file;
  std::vector<std::string> texts;
  for (int line = 0; line < 300'000; ++line) {
    const std::string city = cities[random() % cities.size()];
    std::string range = std::to_string(random() % 256) + "." +
                        std::to_string(random() % 256) + ".0.0-" +
                        std::to_string(random() % 256) + ".9.9.9";
    if (line % 1000 == 0) range += "x";  // does not pack
    file += Line(range, city, "Область", "Округ");
    texts.push_back("Округ:Область:" + city + ":" + range);
  }
  const RecordList records = Parse(file, "ru_RU");
  EXPECT_EQ(Texts(records),
            ReferenceOrder(texts, Collator("ru_RU"), CodePage::kUtf8));
}

}  // namespace
}  // namespace kavrel
