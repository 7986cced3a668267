// Generates realistic range databases: Russian places, non-overlapping IPv4
// ranges in ascending order, windows-1251 text with CRLF line ends, the same
// bytes for the same line count and seed.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace kavrel::bench {

// Writes a database of `lines` lines to `out`. Each line holds: the start
// and end address as integers, the range "a.b.c.d - e.f.g.h", "RU", the city,
// region and federal district, a latitude and a longitude, tab-separated.
void GenerateDatabase(std::ostream& out, std::uint64_t lines,
                      std::uint64_t seed);

// Writes such a database to the file at `path`.
void GenerateDatabaseFile(const std::string& path, std::uint64_t lines,
                          std::uint64_t seed);

}  // namespace kavrel::bench
