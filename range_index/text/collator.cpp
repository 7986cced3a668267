/*
 * Wraps two ICU collators opened for one locale: secondary_ ignores case and serves comparisons,
 * full sort keys and collation elements, while primary_ serves only the keys that ignore accents
 * too. Compare works on UTF-16, and CompareEncoded reads file bytes in place through ICU character
 * iterators. The key methods all go through AppendKey. ICU failures that are detected are raised
 * as errors, and unique_ptr closes the collators.
 */
#include "range_index/text/collator.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uiter.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "range_index/base/error.h"

namespace kavrel {
namespace {

int32_t Length(std::u16string_view text) {
  // ICU takes 32-bit lengths and reads -1 as "ends at a NUL", so a larger size must not reach the
  // cast.
  if (text.size() > INT32_MAX) RaiseError("Text too long to collate");
  return static_cast<int32_t>(text.size());
}

std::string IcuLocaleOf(std::string_view posix_locale) {
  // "ru_RU.UTF-8" is cut at the dot to "ru_RU"; with neither mark, end is npos and substr takes
  // the whole name.
  const size_t end = posix_locale.find_first_of(".@");
  std::string name(posix_locale.substr(0, end));
  if (name == "C" || name == "POSIX") name.clear();
  return name;
}

// Appends the sort key of `text` to `out`.
void AppendKey(const UCollator* collator, std::u16string_view text,
               std::string& out) {
  // Bytes already in out are left alone: the key is written from here on. ICU ends each key with a
  // zero byte and counts it in the length, so keys appended in a row stay separated by it.
  const size_t start = out.size();
  // Enough for a name; ICU tells the length of a longer key.
  size_t room = std::min<size_t>(text.size() * 4 + 16, 4096);
  for (;;) {
    out.resize(start + room);
    // The address is taken after the resize, which may move the string's buffer.
    const int32_t needed =
        ucol_getSortKey(collator, text.data(), Length(text),
                        reinterpret_cast<uint8_t*>(out.data() + start),
                        static_cast<int32_t>(room));
    if (static_cast<size_t>(needed) <= room) {
      out.resize(start + static_cast<size_t>(needed));
      return;
    }
    // ICU has returned the full length although the key did not fit, so the second round has
    // exactly enough room. A text of 6 units starts with 40 bytes; one of 2000 starts with the cap
    // of 4096.
    room = static_cast<size_t>(needed);
  }
}

// Reads windows-1251 bytes as UTF-16 for ICU, a byte at a time. The index
// arithmetic is that of ICU's iterator over a UTF-16 string, whose
// functions it keeps for everything but reading characters.
void SetWindows1251Iterator(UCharIterator* iterator, std::string_view bytes) {
  if (bytes.size() > INT32_MAX) RaiseError("Text too long to collate");
  uiter_setString(iterator, nullptr, 0);
  // The iterator only borrows the bytes, which must outlive it.
  iterator->context = bytes.data();
  // Each byte decodes to one UTF-16 unit, so the byte count is also the limit in units.
  iterator->length = iterator->limit = static_cast<int32_t>(bytes.size());
  iterator->current = [](UCharIterator* it) -> UChar32 {
    if (it->index >= it->limit) return U_SENTINEL;
    return DecodeWindows1251(static_cast<unsigned char>(
        static_cast<const char*>(it->context)[it->index]));
  };
  // Reads, then advances; previous below steps back and then reads, so the two return the same
  // character when called in turn.
  iterator->next = [](UCharIterator* it) -> UChar32 {
    if (it->index >= it->limit) return U_SENTINEL;
    return DecodeWindows1251(static_cast<unsigned char>(
        static_cast<const char*>(it->context)[it->index++]));
  };
  iterator->previous = [](UCharIterator* it) -> UChar32 {
    if (it->index <= it->start) return U_SENTINEL;
    return DecodeWindows1251(static_cast<unsigned char>(
        static_cast<const char*>(it->context)[--it->index]));
  };
}

void SetIterator(UCharIterator* iterator, std::string_view bytes,
                 CodePage code_page) {
  if (code_page == CodePage::kWindows1251) {
    SetWindows1251Iterator(iterator, bytes);
    return;
  }
  if (bytes.size() > INT32_MAX) RaiseError("Text too long to collate");
  uiter_setUTF8(iterator, bytes.data(), static_cast<int32_t>(bytes.size()));
}

}  // namespace

void Collator::Closer::operator()(UCollator* collator) const {
  ucol_close(collator);
}

// An empty variable counts as unset: with LC_ALL empty and LANG "ru_RU.UTF-8", LANG decides. The
// first value found is final; if its collator cannot be opened, the error is thrown and the next
// variable is not tried.
Collator Collator::ForUserLocale() {
  for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return Collator(value);
  }
  return Collator("");
}

Collator::Collator(std::string_view posix_locale)
    : locale_(IcuLocaleOf(posix_locale)) {
  UErrorCode status = U_ZERO_ERROR;
  // Strength is a setting of the collator itself, so each strength needs its own. ICU calls do
  // nothing when status already holds a failure, which lets one check cover both opens. A locale
  // unknown to ICU falls back to the root rules with a mere warning, and locale_ still holds the
  // name asked for.
  secondary_.reset(ucol_open(locale_.c_str(), &status));
  primary_.reset(ucol_open(locale_.c_str(), &status));
  if (U_FAILURE(status)) {
    RaiseError("No collation for the locale \"" + std::string(posix_locale) +
               "\"");
  }
  ucol_setStrength(secondary_.get(), UCOL_SECONDARY);
  ucol_setStrength(primary_.get(), UCOL_PRIMARY);
}

Collator Collator::Clone() const {
  Collator clone;
  clone.locale_ = locale_;
  UErrorCode status = U_ZERO_ERROR;
  // The copies carry their strengths with them, so these are not set again. If either copy fails,
  // the one already made is closed as clone is destroyed by the throw.
  clone.secondary_.reset(ucol_clone(secondary_.get(), &status));
  clone.primary_.reset(ucol_clone(primary_.get(), &status));
  if (U_FAILURE(status)) RaiseError("Cannot copy the collator");
  return clone;
}

// A moved-from Collator holds null collators and may only be destroyed or assigned to.
Collator::Collator(Collator&&) noexcept = default;
Collator& Collator::operator=(Collator&&) noexcept = default;
Collator::~Collator() = default;

int Collator::CompareEncoded(std::string_view a, std::string_view b,
                             CodePage code_page) const {
  UCharIterator a_iterator;
  UCharIterator b_iterator;
  SetIterator(&a_iterator, a, code_page);
  SetIterator(&b_iterator, b, code_page);
  UErrorCode status = U_ZERO_ERROR;
  // ICU's result is -1, 0 or 1, matching the sign that the callers expect. The comparison pulls
  // characters from both iterators as it needs them, so no decoded copy is made.
  const UCollationResult result =
      ucol_strcollIter(secondary_.get(), &a_iterator, &b_iterator, &status);
  if (U_FAILURE(status)) RaiseError("Texts that cannot be collated");
  return static_cast<int>(result);
}

int Collator::Compare(std::u16string_view a, std::u16string_view b) const {
  return static_cast<int>(
      ucol_strcoll(secondary_.get(), a.data(), Length(a), b.data(), Length(b)));
}

std::string Collator::SortKey(std::u16string_view text) const {
  std::string key;
  AppendKey(secondary_.get(), text, key);
  return key;
}

std::string Collator::PrimarySortKey(std::u16string_view text) const {
  std::string key;
  // Keys from primary_ and secondary_ must not be compared with each other. In the root collation
  // "é" and "E" share a primary key, but their secondary keys differ by the accent.
  AppendKey(primary_.get(), text, key);
  return key;
}

void Collator::AppendSortKey(std::u16string_view text, std::string& out) const {
  AppendKey(secondary_.get(), text, out);
}

void Collator::AppendPrimarySortKey(std::u16string_view text,
                                    std::string& out) const {
  AppendKey(primary_.get(), text, out);
}

std::vector<std::uint32_t> Collator::Elements(std::u16string_view text) const {
  UErrorCode status = U_ZERO_ERROR;
  // The iterator reads text in place and is closed by the unique_ptr, also when the error below is
  // thrown.
  std::unique_ptr<UCollationElements, decltype(&ucol_closeElements)> iterator(
      ucol_openElements(secondary_.get(), text.data(), Length(text), &status),
      &ucol_closeElements);
  std::vector<std::uint32_t> elements;
  if (U_FAILURE(status)) RaiseError("Cannot iterate collation elements");
  for (int32_t element;
       (element = ucol_next(iterator.get(), &status)) != UCOL_NULLORDER &&
       U_SUCCESS(status);) {
    elements.push_back(static_cast<std::uint32_t>(element));
  }
  return elements;
}

}  // namespace kavrel
