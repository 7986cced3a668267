/*
 * Turns a weighted table of Russian places into database text with one seeded random engine. Names
 * are converted to windows-1251 once, before the loop; each line then draws a size, a gap, a place
 * and two coordinate offsets, in that order. A draw added, dropped or moved changes the bytes that
 * a seed gives.
 */
#include "bench/database_generator.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/russian_places.h"

namespace kavrel::bench {
namespace {

constexpr std::uint64_t kFirstAddress = 0x01000000;  // 1.0.0.0
constexpr std::uint64_t kUsableAddresses = 3'600'000'000;

struct Place {
  std::string names;  // "city\tregion\tdistrict" in windows-1251
  double latitude;
  double longitude;
};

void AppendAddress(std::string& line, std::uint64_t address) {
  line += std::to_string(address >> 24 & 255) + '.' +
          std::to_string(address >> 16 & 255) + '.' +
          std::to_string(address >> 8 & 255) + '.' +
          std::to_string(address & 255);
}

}  // namespace

std::string ToWindows1251(std::string_view utf8) {
  // A windows-1251 character takes one byte and at least one in UTF-8, so this is room enough,
  // with one byte more for the NUL: "Москва" is 12 bytes in and 6 out.
  std::string out(utf8.size() + 1, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = ucnv_convert(
      "windows-1251", "UTF-8", out.data(), static_cast<int32_t>(out.size()),
      utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) throw std::runtime_error("cannot encode a place");
  out.resize(static_cast<size_t>(length));
  return out;
}

void GenerateDatabase(std::ostream& out, std::uint64_t lines,
                      std::uint64_t seed) {
  std::vector<Place> places;
  std::vector<std::uint64_t> cumulative_weights;
  std::uint64_t total_weight = 0;
  for (const Region& region : RussianRegions()) {
    for (const City& city : region.cities) {
      places.push_back({ToWindows1251(city.name) + '\t' +
                            ToWindows1251(region.name) + '\t' +
                            ToWindows1251(region.district),
                        city.latitude, city.longitude});
      total_weight += static_cast<std::uint64_t>(city.weight);
      cumulative_weights.push_back(total_weight);
    }
  }

  // The engine's raw output is the same everywhere; the standard
  // distributions are not, so they are not used.
  std::mt19937_64 random(seed);
  // The most addresses a line may use up, its gap included: 3600 for 1,000,000 lines, 18000 for
  // 200,000. The floor of 2 keeps budget * 2 / 3 from being zero in the modulo below.
  const std::uint64_t budget = std::max<std::uint64_t>(
      2, kUsableAddresses / std::max<std::uint64_t>(lines, 1));
  std::uint64_t next = kFirstAddress;
  std::string buffer;
  std::string line;
  for (std::uint64_t i = 0; i < lines; ++i) {
    std::uint64_t size;
    if (budget >= 4096 && random() % 4 != 0) {
      size = std::uint64_t{256} << (random() % 3);  // a /24, /23 or /22
    } else {
      size = 1 + random() % (budget * 2 / 3);
    }
    // The gap takes at most a third of the budget and the size at most two thirds. Counting from
    // next keeps the ranges ascending and free of overlap.
    const std::uint64_t start = next + random() % (budget / 3 + 1);
    const std::uint64_t end = start + size - 1;
    next = end + 1;
    // Finds the first running total above the draw: with totals of 400 and 406, a draw of 399
    // picks the first place and 400 the second. A place of weight 0 is never picked.
    const auto pick =
        std::upper_bound(cumulative_weights.begin(), cumulative_weights.end(),
                         random() % total_weight);
    const Place& place =
        places[static_cast<size_t>(pick - cumulative_weights.begin())];
    // A draw of 0 to 1000 becomes -0.05 to +0.05 degrees in steps of 0.0001, the precision printed
    // below.
    const double jitter_latitude =
        static_cast<double>(random() % 1001) / 10000.0 - 0.05;
    const double jitter_longitude =
        static_cast<double>(random() % 1001) / 10000.0 - 0.05;

    line.clear();
    line += std::to_string(start) + '\t' + std::to_string(end) + '\t';
    AppendAddress(line, start);
    line += " - ";
    AppendAddress(line, end);
    line += "\tRU\t";
    line += place.names;
    char coordinates[64];
    std::snprintf(coordinates, sizeof coordinates, "\t%.4f\t%.4f\r\n",
                  place.latitude + jitter_latitude,
                  place.longitude + jitter_longitude);
    line += coordinates;
    buffer += line;
    if (buffer.size() >= (1u << 20)) {
      out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      buffer.clear();
    }
  }
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

void GenerateDatabaseFile(const std::string& path, std::uint64_t lines,
                          std::uint64_t seed) {
  std::ofstream out(path, std::ios::binary);
  GenerateDatabase(out, lines, seed);
  // A failed open or write leaves the stream failed, so this one test covers both.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace kavrel::bench
