// Names that a crafted file may hold to flood hash tables: texts that the
// standard library's unkeyed std::hash (GCC's, a MurmurHash2 of 64-bit
// words with a fixed seed) maps to one and the same value, so that a table
// hashing with it puts them all in one bucket and every lookup compares
// with all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavrel::testing {

// `count` distinct names of 16 printable ASCII characters (no blank, tab or
// colon), drawn from `seed`, whose std::hash<std::string_view> is the same
// for all. Only for a 64-bit size_t.
std::vector<std::string> NamesOfOneStandardHash(std::size_t count,
                                                std::uint64_t seed);

}  // namespace kavrel::testing
