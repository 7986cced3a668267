/*
 * Settles which language a source's names are read in. NamesLanguage yields a wanted code from the
 * options or ICU's default locale, and MatchLanguage looks for such a code among those a source
 * offers, in passes from strict to loose.
 */
#include "range_index/sources/source_lines.h"

#include <unicode/locid.h>

#include <algorithm>
#include <cctype>

namespace kavrel {
namespace {

// `code` in the form the sources write ("pt-BR"): "_" as "-", the language
// in lower case and the country in upper case.
std::string Normalized(std::string_view code) {
  std::string text(code);
  std::replace(text.begin(), text.end(), '_', '-');
  const std::size_t dash = text.find('-');
  // Without a dash, npos makes the whole code lower case. The unsigned char matters because
  // tolower and toupper are undefined for negative values.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    text[i] = static_cast<char>(i < dash ? std::tolower(c) : std::toupper(c));
  }
  return text;
}

std::string_view LanguageOf(std::string_view code) {
  return code.substr(0, code.find('-'));
}

}  // namespace

std::string NamesLanguage(const SourceOptions& options) {
  if (!options.language.empty()) return options.language;
  const icu::Locale& locale = icu::Locale::getDefault();
  const char* language = locale.getLanguage();
  if (language == nullptr || *language == '\0') return "en";
  const char* country = locale.getCountry();
  return country != nullptr && *country != '\0'
             ? std::string(language) + "-" + country
             : std::string(language);
}

std::string MatchLanguage(std::string_view wanted,
                          std::span<const std::string> available) {
  const std::string code = Normalized(wanted);
  // A view into `code`, which must outlive it; the fallback return copies it.
  const std::string_view language = LanguageOf(code);
  const auto find = [&](const auto& matches) -> std::optional<std::string> {
    for (const std::string& offered : available) {
      // Compares normalized codes but returns the source's own spelling, the first match in its
      // order.
      if (matches(Normalized(offered))) return offered;
    }
    return std::nullopt;
  };
  if (const auto same =
          find([&](const std::string& offered) { return offered == code; })) {
    return *same;
  }
  // Tried before the looser pass, so that "pt-PT" finds "pt" even where "pt-BR" is listed earlier.
  if (const auto bare = find(
          [&](const std::string& offered) { return offered == language; })) {
    return *bare;
  }
  if (const auto kin = find([&](const std::string& offered) {
        return LanguageOf(offered) == language;
      })) {
    return *kin;
  }
  return std::string(language);
}

}  // namespace kavrel
