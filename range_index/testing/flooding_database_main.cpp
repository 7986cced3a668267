// Writes a database whose city names all have one unkeyed standard hash,
// for the tests that make sure no table of a command floods on them; with
// --ordinary, names of the same length and bytes drawn at random, for the
// same commands to take their usual time on.
//
//   flooding_database [--ordinary] CITIES > FILE
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "range_index/testing/colliding_names.h"

namespace {

std::vector<std::string> OrdinaryNames(std::size_t count) {
  std::mt19937 random(1);
  std::uniform_int_distribution<int> byte('!', '~');
  std::vector<std::string> names(count, std::string(16, ' '));
  for (std::size_t i = 0; i < count; ++i) {
    for (char& c : names[i]) {
      do {
        c = static_cast<char>(byte(random));
      } while (c == ':');
    }
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  const bool ordinary = argc == 3 && std::string_view(argv[1]) == "--ordinary";
  if (argc != 2 && !ordinary) {
    std::cerr << "usage: flooding_database [--ordinary] CITIES > FILE\n";
    return 2;
  }
  const std::size_t cities = std::strtoul(argv[argc - 1], nullptr, 10);
  const std::vector<std::string> names =
      ordinary ? OrdinaryNames(cities)
               : kavrel::testing::NamesOfOneStandardHash(cities, 1);
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A /24 each, from 1.0.0.0 on.
    const std::size_t network = (1 << 16) + i;
    const std::string prefix = std::to_string(network >> 16) + "." +
                               std::to_string(network >> 8 & 0xFF) + "." +
                               std::to_string(network & 0xFF) + ".";
    text += "1\t2\t" + prefix + "0 - " + prefix + "255\tRU\t" + names[i] +
            "\tRegion\tDistrict\n";
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
