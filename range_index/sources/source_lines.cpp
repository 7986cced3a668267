#include "range_index/sources/source_lines.h"

#include <unicode/locid.h>

namespace kavrel {

std::string NamesLanguage(const SourceOptions& options) {
  if (!options.language.empty()) return options.language;
  const char* language = icu::Locale::getDefault().getLanguage();
  return language != nullptr && *language != '\0' ? language : "en";
}

}  // namespace kavrel
