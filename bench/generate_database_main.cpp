// kavrel-generate-database: writes a realistic range database.
//
//   kavrel-generate-database --lines N [--seed S] [--output FILE]
//
// Without --output the database goes to standard output.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "bench/database_generator.h"

int main(int argc, char** argv) {
  std::uint64_t lines = 0;
  std::uint64_t seed = 1;
  std::string output;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--lines") == 0) {
      lines = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (std::strcmp(argv[i], "--seed") == 0) {
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (std::strcmp(argv[i], "--output") == 0) {
      output = argv[i + 1];
    }
  }
  if (lines == 0 || argc % 2 == 0) {
    std::cerr << "usage: kavrel-generate-database --lines N [--seed S] "
                 "[--output FILE]\n";
    return 2;
  }
  try {
    if (output.empty()) {
      kavrel::bench::GenerateDatabase(std::cout, lines, seed);
    } else {
      kavrel::bench::GenerateDatabaseFile(output, lines, seed);
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  return 0;
}
