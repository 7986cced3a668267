#include "range_index/text/ascii_name.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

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
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  return transliterator.get();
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
    text.toLower();
  }
  std::string latin;
  text.toUTF8String(latin);
  std::string name;
  bool blank = false;
  for (char c : latin) {
    if (c == ' ' || c == '\t' || c == '_') {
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

}  // namespace kavrel
