/*
 * Turns place names into Latin text through two ICU transliterators, each built on first use and
 * kept for the life of the process. AsciiName transliterates every name and then filters the
 * result byte by byte, joining words with "_". LatinName returns its input unchanged if it is
 * ASCII or has Latin letters only, and transliterates the whole text otherwise.
 */
#include "range_index/text/ascii_name.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <memory>

namespace kavrel {
namespace {

// Made once: building a transliterator parses its rules.
const icu::Transliterator* RussianToAscii() {
  static const std::unique_ptr<icu::Transliterator> transliterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance(
            "Russian-Latin/BGN; Latin-ASCII; Lower", UTRANS_FORWARD, status));
    // A failure is remembered as null and not tried again, so callers must test the pointer.
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  return transliterator.get();
}

const icu::Transliterator* AnyToLatin() {
  static const std::unique_ptr<icu::Transliterator> transliterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance(
            // BGN's middle dot ("Sovet·sk") tells apart letters that
            // English readers do not need told apart.
            "Russian-Latin/BGN; Any-Latin; Latin-ASCII; [\\u00B7] Remove",
            UTRANS_FORWARD, status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  return transliterator.get();
}

// Whether some letter of `text` is not a Latin one.
bool HasOtherLetters(const icu::UnicodeString& text) {
  for (std::int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    // Steps by whole characters: one outside the BMP takes two UTF-16 units, and a step of one
    // would land on its second half.
    i += U16_LENGTH(c);
    if (!u_isalpha(c)) continue;
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    // Letters that Unicode assigns to no single script (common or inherited) do not count as
    // foreign.
    if (U_SUCCESS(status) && script != USCRIPT_LATIN &&
        script != USCRIPT_COMMON && script != USCRIPT_INHERITED) {
      return true;
    }
  }
  return false;
}

bool Kept(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-';
}

}  // namespace

std::string AsciiName(std::string_view utf8) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  if (const icu::Transliterator* transliterator = RussianToAscii()) {
    transliterator->transliterate(text);
  } else {
    // Without the transliterator only ASCII survives, since the UTF-8 bytes of other letters fail
    // Kept; a Cyrillic name then comes out empty.
    text.toLower();
  }
  std::string latin;
  text.toUTF8String(latin);
  std::string name;
  bool blank = false;
  for (char c : latin) {
    if (c == ' ' || c == '\t' || c == '_') {
      // A blank is only noted here and written before the next kept character. Leading and
      // trailing blanks thus vanish, and blanks around a dropped character still give one "_".
      blank = !name.empty();
      continue;
    }
    if (!Kept(c)) continue;
    if (blank) name += '_';
    blank = false;
    name += c;
  }
  return name;
}

std::string LatinName(std::string_view utf8) {
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
      })) {
    return std::string(utf8);
  }
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  // Accents stay in this case; one letter of another script sends the whole text, accented Latin
  // included, through the transliterator.
  if (!HasOtherLetters(text)) return std::string(utf8);
  if (const icu::Transliterator* transliterator = AnyToLatin()) {
    transliterator->transliterate(text);
  }
  std::string latin;
  text.toUTF8String(latin);
  return latin;
}

}  // namespace kavrel
