// kavrel-generate-database: writes a realistic range database.
//
//   kavrel-generate-database --lines N [--seed S] [--changed-percent P]
//                            [--shape russia|world] [--ipv6-lines M]
//                            [--code-page utf-8|windows-1251]
//                            [--output FILE]
//
// Without --output the database goes to standard output. The shape
// russia (the default) is Russian places in windows-1251; world is a
// whole world's places shaped as a city-level GeoIP data set
// (world_database.h), in UTF-8 unless --code-page says otherwise. With
// --changed-percent, the database of seed S with P percent of its lines
// (drawn at random) replaced by those of the database of seed S + 1: a
// newer version of it, for comparing the two. With --ipv6-lines (world
// only), M IPv6 lines follow the N IPv4 ones.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "bench/database_generator.h"
#include "bench/world_database.h"

int main(int argc, char** argv) {
  std::uint64_t lines = 0;
  std::uint64_t seed = 1;
  std::string output;
  double changed_percent = 0;
  std::string shape = "russia";
  std::string code_page = "utf-8";
  std::uint64_t ipv6_lines = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--lines") == 0) {
      lines = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (std::strcmp(argv[i], "--seed") == 0) {
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (std::strcmp(argv[i], "--changed-percent") == 0) {
      changed_percent = std::strtod(argv[i + 1], nullptr);
    } else if (std::strcmp(argv[i], "--output") == 0) {
      output = argv[i + 1];
    } else if (std::strcmp(argv[i], "--shape") == 0) {
      shape = argv[i + 1];
    } else if (std::strcmp(argv[i], "--code-page") == 0) {
      code_page = argv[i + 1];
    } else if (std::strcmp(argv[i], "--ipv6-lines") == 0) {
      ipv6_lines = std::strtoull(argv[i + 1], nullptr, 10);
    }
  }
  if (lines == 0 || argc % 2 == 0 || (shape != "russia" && shape != "world") ||
      (ipv6_lines > 0 && shape != "world") ||
      (code_page != "utf-8" && code_page != "windows-1251")) {
    std::cerr << "usage: kavrel-generate-database --lines N [--seed S] "
                 "[--changed-percent P] [--shape russia|world] "
                 "[--ipv6-lines M] "
                 "[--code-page utf-8|windows-1251] [--output FILE]\n";
    return 2;
  }
  const bool world = shape == "world";
  const bool windows1251 = code_page == "windows-1251";
  const auto generate = [&](std::ostream& out, std::uint64_t seed_of) {
    if (world) {
      kavrel::bench::GenerateWorldDatabase(out, lines, seed_of, windows1251,
                                           ipv6_lines);
    } else {
      kavrel::bench::GenerateDatabase(out, lines, seed_of);
    }
  };
  try {
    if (changed_percent > 0) {
      std::ostringstream base;
      std::ostringstream other;
      generate(base, seed);
      generate(other, seed + 1);
      std::istringstream base_lines(std::move(base).str());
      std::istringstream other_lines(std::move(other).str());
      std::ofstream file;
      if (!output.empty()) file.open(output, std::ios::binary);
      std::ostream& out = output.empty() ? std::cout : file;
      std::mt19937_64 random(seed * 7919 + 1);
      std::bernoulli_distribution changed(changed_percent / 100);
      std::string line;
      std::string other_line;
      while (std::getline(base_lines, line) &&
             std::getline(other_lines, other_line)) {
        out << (changed(random) ? other_line : line) << '\n';
      }
      out.flush();
      if (!out) throw std::runtime_error("cannot write " + output);
    } else if (output.empty()) {
      generate(std::cout, seed);
    } else {
      std::ofstream file(output, std::ios::binary);
      generate(file, seed);
      if (!file.flush()) throw std::runtime_error("cannot write " + output);
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  return 0;
}
