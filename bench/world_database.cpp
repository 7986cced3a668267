#include "bench/world_database.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/database_generator.h"
#include "bench/world_places.h"
#include "range_index/addresses/address_count.h"
#include "range_index/addresses/ipv6_address.h"

namespace kavrel::bench {
namespace {

constexpr std::uint64_t kFirstAddress = 0x01000000;  // 1.0.0.0
constexpr std::uint64_t kEndAddress = 0xE0000000;    // 224.0.0.0
constexpr double kLinesOfTheMeasure = 3'700'000;     // the counts' scale

// A routing table's mix of prefix lengths, in thousandths.
constexpr std::array<std::pair<int, int>, 17> kPrefixMix = {{
    {16, 5},
    {17, 5},
    {18, 8},
    {19, 12},
    {20, 20},
    {21, 30},
    {22, 50},
    {23, 70},
    {24, 500},
    {25, 30},
    {26, 40},
    {27, 50},
    {28, 60},
    {29, 60},
    {30, 30},
    {31, 10},
    {32, 20},
}};

// The prefix lengths of IPv6 allocations and assignments, in thousandths.
constexpr std::array<std::pair<int, int>, 9> kIpv6PrefixMix = {{
    {29, 30},
    {32, 200},
    {36, 50},
    {40, 80},
    {44, 100},
    {48, 330},
    {56, 50},
    {60, 10},
    {64, 150},
}};

// Draws indices below `count` with a Zipf law: index i as often as
// 1 / (i + 1), so that the first take a large share and most a few.
class Zipf {
 public:
  explicit Zipf(std::size_t count) {
    double total = 0;
    for (std::size_t i = 0; i < count; ++i) {
      total += 1.0 / static_cast<double>(i + 1);
      cumulative_.push_back(total);
    }
  }
  std::size_t operator()(std::mt19937_64& random) const {
    // The engine's raw output is the same everywhere; the standard
    // distributions are not, so they are not used.
    const double at =
        static_cast<double>(random() >> 11) * 0x1.0p-53 * cumulative_.back();
    return static_cast<std::size_t>(
        std::upper_bound(cumulative_.begin(), cumulative_.end(), at) -
        cumulative_.begin());
  }

 private:
  std::vector<double> cumulative_;
};

void AppendAddress(std::string& line, std::uint64_t address) {
  line += std::to_string(address >> 24 & 255) + '.' +
          std::to_string(address >> 16 & 255) + '.' +
          std::to_string(address >> 8 & 255) + '.' +
          std::to_string(address & 255);
}

std::uint32_t Scaled(double at_the_measure, double power, std::uint64_t lines,
                     std::uint32_t least) {
  const double scale =
      std::pow(static_cast<double>(lines) / kLinesOfTheMeasure, power);
  return std::max(least, static_cast<std::uint32_t>(at_the_measure * scale));
}

}  // namespace

void GenerateWorldDatabase(std::ostream& out, std::uint64_t lines,
                           std::uint64_t seed, bool windows1251,
                           std::uint64_t ipv6_lines) {
  std::mt19937_64 random(seed);
  const std::uint32_t countries = Scaled(250, 0.25, lines, 10);
  const std::uint32_t regions = Scaled(3000, 0.6, lines, countries);
  const std::uint32_t cities = Scaled(60000, 0.8, lines, regions);
  const WorldPlaces places =
      MakeWorldPlaces(countries, regions, cities, windows1251, random);
  const auto encoded = [windows1251](const std::string& utf8) {
    return windows1251 ? ToWindows1251(utf8) : utf8;
  };
  // Each place's fields from the country's code to the longitude, as the
  // lines write them, with empty names where a line knows no region or
  // city.
  const auto fields = [&](const std::string& code, const std::string& city,
                          const std::string& region, const std::string& country,
                          double latitude, double longitude) {
    char coordinates[64];
    std::snprintf(coordinates, sizeof coordinates, "\t%.4f\t%.4f\n", latitude,
                  longitude);
    return code + '\t' + encoded(city) + '\t' + encoded(region) + '\t' +
           encoded(country) + coordinates;
  };
  std::vector<std::string> country_lines;
  for (const WorldCountry& country : places.countries) {
    country_lines.push_back(fields(country.code, "", "", country.name,
                                   country.latitude, country.longitude));
  }
  std::vector<std::string> region_lines;
  for (const WorldRegion& region : places.regions) {
    const WorldCountry& country = places.countries[region.country];
    region_lines.push_back(fields(country.code, "", region.name, country.name,
                                  region.latitude, region.longitude));
  }
  std::vector<std::string> city_lines;
  for (const WorldCity& city : places.cities) {
    const WorldRegion& region = places.regions[city.region];
    const WorldCountry& country = places.countries[region.country];
    city_lines.push_back(fields(country.code, city.name, region.name,
                                country.name, city.latitude, city.longitude));
  }
  const Zipf pick_country(country_lines.size());
  const Zipf pick_region(region_lines.size());
  const Zipf pick_city(city_lines.size());

  // The networks keep pace with the lines, so that they reach about the
  // end of the unicast space: a network larger than the pace allows is
  // taken smaller, and gaps are left only while ahead of it.
  // (Room of 64 MiB is kept at the end for the last lines' networks.)
  const double pace =
      static_cast<double>(kEndAddress - kFirstAddress - (1u << 26)) /
      static_cast<double>(std::max<std::uint64_t>(lines, 1));
  std::uint64_t next = kFirstAddress;
  std::string buffer;
  std::string line;
  for (std::uint64_t i = 0; i < lines; ++i) {
    int roll = static_cast<int>(random() % 1000);
    int prefix = 24;
    for (const auto& [length, share] : kPrefixMix) {
      if (roll < share) {
        prefix = length;
        break;
      }
      roll -= share;
    }
    const auto allowed_end =
        static_cast<std::uint64_t>(static_cast<double>(kFirstAddress) +
                                   pace * static_cast<double>(i + 1)) +
        (std::uint64_t{1} << 20);
    std::uint64_t size = std::uint64_t{1} << (32 - prefix);
    std::uint64_t start = (next + size - 1) & ~(size - 1);
    while (prefix < 32 && start + size > allowed_end) {
      ++prefix;
      size >>= 1;
      start = (next + size - 1) & ~(size - 1);
    }
    // A gap of a few networks now and then, where the pace allows it.
    if (random() % 4 == 0) {
      const std::uint64_t gap = size * (1 + random() % 4);
      if (start + gap + size <= allowed_end) start += gap;
    }
    if (start + size > kEndAddress) break;
    next = start + size;

    const int kind = static_cast<int>(random() % 6);
    const std::string& place = kind < 2   ? country_lines[pick_country(random)]
                               : kind < 3 ? region_lines[pick_region(random)]
                                          : city_lines[pick_city(random)];
    line.clear();
    line +=
        std::to_string(start) + '\t' + std::to_string(start + size - 1) + '\t';
    AppendAddress(line, start);
    line += " - ";
    AppendAddress(line, start + size - 1);
    line += '\t';
    line += place;
    buffer += line;
    if (buffer.size() >= (1u << 20)) {
      out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      buffer.clear();
    }
  }

  // The IPv6 lines: networks of 2000::/3, each aligned to its size.
  constexpr Uint128 kIpv6First = Uint128{0x2000} << 112;
  const Uint128 ipv6_pace =
      (Uint128{1} << 125) / std::max<std::uint64_t>(ipv6_lines, 1);
  Uint128 next6 = kIpv6First;
  for (std::uint64_t i = 0; i < ipv6_lines; ++i) {
    int roll = static_cast<int>(random() % 1000);
    int prefix = 48;
    for (const auto& [length, share] : kIpv6PrefixMix) {
      if (roll < share) {
        prefix = length;
        break;
      }
      roll -= share;
    }
    // Most networks follow the one before; now and then one starts
    // further on, where the pace has got to: the space is spread over.
    const Uint128 size = Uint128{1} << (128 - prefix);
    Uint128 from = next6;
    if (random() % 8 == 0) {
      from = std::max(from, kIpv6First + ipv6_pace * i);
    }
    const Uint128 start = (from + size - 1) & ~(size - 1);
    if (start < next6 || start + (size - 1) < start) break;  // the space's end
    next6 = start + size;
    const int kind = static_cast<int>(random() % 6);
    const std::string& place = kind < 2   ? country_lines[pick_country(random)]
                               : kind < 3 ? region_lines[pick_region(random)]
                                          : city_lines[pick_city(random)];
    const Ipv6Address first = Ipv6Address::FromNumber(start);
    const Ipv6Address last = Ipv6Address::FromNumber(start + (size - 1));
    line = AddressCount(first.number()).ToDecimal() + '\t' +
           AddressCount(last.number()).ToDecimal() + '\t' +
           FormatIpv6Address(first) + " - " + FormatIpv6Address(last) + '\t';
    line += place;
    buffer += line;
    if (buffer.size() >= (1u << 20)) {
      out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      buffer.clear();
    }
  }
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

}  // namespace kavrel::bench
