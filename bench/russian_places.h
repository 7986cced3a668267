// Russia's federal districts, regions and some of their cities, for
// generating realistic test databases.
#pragma once

#include <span>

namespace kavrel::bench {

struct City {
  const char* name;  // UTF-8
  double latitude;
  double longitude;
  int weight;  // relative share of the database's ranges
};

struct Region {
  const char* name;
  const char* district;
  std::span<const City> cities;
};

// All regions, each with its district and cities.
std::span<const Region> RussianRegions();

}  // namespace kavrel::bench
