// Collator compares texts the way the lists of the viewer are sorted: by the
// user's locale, ignoring letter case (ICU collation at secondary strength).
// It works on UTF-16 text; callers decode file bytes with code_page.h first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "range_index/text/code_page.h"

struct UCollator;

namespace kavrel {

class Collator {
 public:
  // The collation of the user's locale: the first of LC_ALL, LC_COLLATE and
  // LANG that is set and not empty. Throws Error when ICU has no collator.
  static Collator ForUserLocale();

  // The collation of a POSIX locale name such as "ru_RU.UTF-8"; its code set
  // and modifier are ignored. An empty name, "C" and "POSIX" give the root
  // collation, which, unlike ICU's en_US_POSIX, ignores Latin case too.
  // Throws Error when ICU has no collator.
  explicit Collator(std::string_view posix_locale);

  Collator(Collator&&) noexcept;
  Collator& operator=(Collator&&) noexcept;
  ~Collator();

  // A collator of its own that collates as this one, for another thread.
  // Throws Error when ICU cannot copy it.
  Collator Clone() const;

  // The ICU locale the collator was opened for ("" for root).
  const std::string& locale() const { return locale_; }

  // Negative, zero or positive as a sorts before, with or after b.
  int Compare(std::u16string_view a, std::u16string_view b) const;

  // As Compare, for texts in `code_page` (for kUtf8, well-formed UTF-8),
  // read a character at a time: a text of millions of characters is
  // neither decoded nor keyed whole.
  int CompareEncoded(std::string_view a, std::string_view b,
                     CodePage code_page) const;

  // A byte string whose order under memcmp is the order of Compare.
  std::string SortKey(std::u16string_view text) const;

  // As SortKey, but comparing base letters only (primary strength): texts
  // that differ only in case or accents get the same key.
  std::string PrimarySortKey(std::u16string_view text) const;

  // As SortKey and PrimarySortKey, appending the key to `out`: many keys
  // in one string take far less memory than a string each.
  void AppendSortKey(std::u16string_view text, std::string& out) const;
  void AppendPrimarySortKey(std::u16string_view text, std::string& out) const;

  // The collation elements of text as ICU's element iterator yields them
  // (32-bit, primary weight in the upper 16 bits).
  std::vector<std::uint32_t> Elements(std::u16string_view text) const;

 private:
  Collator() = default;
  struct Closer {
    void operator()(UCollator* collator) const;
  };
  std::string locale_;
  std::unique_ptr<UCollator, Closer> secondary_;
  std::unique_ptr<UCollator, Closer> primary_;
};

}  // namespace kavrel
