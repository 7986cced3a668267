#include "range_index/text/sort_key_arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrel {
namespace {

// Every key reads back as the collator's own key of its text, however the
// keys fall into blocks: many small ones across block ends, a long one that
// needs a block of its own, and empty texts between them.
TEST(SortKeyArenaTest, KeepsEachKeyAsTheCollatorMakesIt) {
  const Collator collator("ru_RU.UTF-8");
  std::vector<std::u16string> texts;
  for (int i = 0; i < 60000; ++i) {
    texts.push_back(u"Город-" + std::u16string(1, char16_t(u'А' + i % 32)) +
                    std::u16string(static_cast<size_t>(i % 7), u'x'));
    if (i % 1000 == 0) texts.emplace_back();
    if (i == 30000) texts.emplace_back(400000, u'я');
  }
  for (const auto strength :
       {SortKeyArena::Strength::kSecondary, SortKeyArena::Strength::kPrimary}) {
    SortKeyArena keys(collator, strength, texts.size());
    for (const std::u16string& text : texts) keys.Append(text);
    ASSERT_EQ(keys.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      const std::string expected = strength == SortKeyArena::Strength::kPrimary
                                       ? collator.PrimarySortKey(texts[i])
                                       : collator.SortKey(texts[i]);
      ASSERT_EQ(keys[i], expected) << "key " << i;
    }
  }
}

}  // namespace
}  // namespace kavrel
