// Generates realistic range databases: Russian places, non-overlapping IPv4
// ranges in ascending order, windows-1251 text with CRLF line ends, the same
// bytes for the same line count and seed.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace kavrel::bench {

// The bytes of UTF-8 text in windows-1251. Throws std::runtime_error for
// text that windows-1251 cannot hold.
std::string ToWindows1251(std::string_view utf8);

// Writes a database of `lines` lines to `out`. Each line holds: the start
// and end address as integers, the range "a.b.c.d - e.f.g.h", "RU", the city,
// region and federal district, a latitude and a longitude, tab-separated.
void GenerateDatabase(std::ostream& out, std::uint64_t lines,
                      std::uint64_t seed);

// Writes such a database to the file at `path`.
void GenerateDatabaseFile(const std::string& path, std::uint64_t lines,
                          std::uint64_t seed);

}  // namespace kavrel::bench
