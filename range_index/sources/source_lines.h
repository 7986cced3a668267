// What a reader of a source other than the tab-separated file gives: the
// parsed lines of its IPv4 networks, and how many networks of other kinds
// it skipped.
#pragma once

#include <cstdint>
#include <string>

#include "range_index/records/line_parser.h"

namespace kavrel {

// How names are chosen from a source that holds them in several languages.
struct SourceOptions {
  // The language of the names, such as "ru"; empty for the user's (from
  // the locale), then English, then the first that a place has.
  std::string language;
};

struct SourceLines {
  ParsedLines lines;
  // The IPv6 networks (or lines) of the source, which no record holds.
  std::uint64_t skipped_ipv6 = 0;
};

// The language SourceOptions stand for: their own, or else the user's
// from the locale ("ru" under ru_RU.UTF-8), "en" where the locale has none.
std::string NamesLanguage(const SourceOptions& options);

}  // namespace kavrel
