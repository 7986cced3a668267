// Made-up places of the whole world, shaped as a city-level GeoIP data set
// is: a few hundred countries, thousands of regions, tens of thousands of
// cities, named in the scripts of their countries (Latin with diacritics,
// Cyrillic, Greek, Arabic, Hebrew, Devanagari, Thai, CJK), some names
// alike in several regions, some with quotes, apostrophes, parentheses or
// commas. The names are syllables drawn at random: no real place's.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kavrel::bench {

struct WorldCountry {
  std::string code;  // two capital letters
  std::string name;  // UTF-8
  double latitude;
  double longitude;
};

struct WorldRegion {
  std::uint32_t country;  // index into WorldPlaces::countries
  std::string name;
  double latitude;
  double longitude;
};

struct WorldCity {
  std::uint32_t region;  // index into WorldPlaces::regions
  std::string name;
  double latitude;
  double longitude;
};

struct WorldPlaces {
  std::vector<WorldCountry> countries;
  std::vector<WorldRegion> regions;
  std::vector<WorldCity> cities;
};

// `countries`, `regions` and `cities` places drawn from `random`, each
// region in a country and each city in a region, bigger ones first (the
// first of each list are meant to take the most lines). With
// `cyrillic_and_latin_only`, every name is in ASCII Latin or Cyrillic, so
// that windows-1251 can hold it.
WorldPlaces MakeWorldPlaces(std::uint32_t countries, std::uint32_t regions,
                            std::uint32_t cities, bool cyrillic_and_latin_only,
                            std::mt19937_64& random);

}  // namespace kavrel::bench
