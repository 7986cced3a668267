// What a reader of a source other than the tab-separated file gives: the
// parsed lines of its IPv4 networks, and how many networks of other kinds
// it skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "range_index/records/line_parser.h"

namespace kavrel {

// How names are chosen from a source that holds them in several languages.
struct SourceOptions {
  // The language of the names, such as "ru"; empty for the user's (from
  // the locale), then English, then the first that a place has.
  std::string language;
  // The most networks a MaxMind DB file's tree may stand for, below the
  // bound its size sets; 0 for that bound alone. A seam for the fuzz
  // target, whose inputs of shared subtrees would each take seconds to
  // reach the bound of a file's size.
  std::uint64_t most_networks = 0;
};

struct SourceLines {
  ParsedLines lines;
  // The language the names were read in ("ru", "zh-CN", "en"), by the
  // source's own code.
  std::string names_language;
  // Whether the districts are the countries of the source's places (its
  // country names, or codes), not federal districts.
  bool districts_are_countries = false;
};

// The language SourceOptions stand for: their own, or else the user's
// from the locale, with its country where it has one ("ru-RU" under
// ru_RU.UTF-8, "zh-CN" under zh_CN.UTF-8), "en" where the locale has none.
std::string NamesLanguage(const SourceOptions& options);

// Of the languages a source names its places in, `available` (as it writes
// them: "en", "pt-BR", "zh-CN"), the one that `wanted` ("pt-BR", "ru-RU",
// "zh") asks for, "_" taken as "-" and case ignored: the same code; else
// wanted's language alone ("ru" for "ru-RU"); else the first of that
// language with a country ("zh-CN" for "zh" or "zh-TW", "pt-BR" for "pt").
// Where none is of that language, wanted's language alone, which the
// source then lacks (its readers fall back to English).
std::string MatchLanguage(std::string_view wanted,
                          std::span<const std::string> available);

}  // namespace kavrel
