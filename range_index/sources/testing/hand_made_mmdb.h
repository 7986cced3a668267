// The parts of MaxMind DB files made by hand, byte by byte, for tests and
// fuzz targets that need files no writer makes: trees that lead nowhere,
// data that breaks the format's rules. Header only: the fuzz targets link
// no test library.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel::testing {

// A UTF-8 string of the data format, of fewer than 29 bytes.
inline std::string MmdbText(std::string_view text) {
  return std::string(1, static_cast<char>(0x40 | text.size())) +
         std::string(text);
}

// The data of a place: a map of one pair, {"country": {"names": {"en":
// "X"}}}, of maps (0xE1) and strings.
inline const std::string kMmdbCountryData =
    std::string("\xE1\x47", 2) + "country" + std::string("\xE1\x45", 2) +
    "names" + std::string("\xE1\x42", 2) + "en" + std::string("\x41", 1) + "X";

// The array of languages ["en"] in the data format: an array (0x01 0x04)
// of one string.
inline const std::string kMmdbEnglishOnly = std::string("\x01\x04", 2) +
                                            "\x42"
                                            "en";

// The metadata of a file of `node_count` nodes of `record_size` bits and
// `ip_version`: the marker, then a map of 9 pairs of strings and unsigned
// numbers (uint16 0xA2, uint32 0xC4, uint64 0x02 0x02), with a map (0xE1) of
// descriptions and the array `languages`. libmaxminddb takes node_count only
// as a uint32.
inline std::string MmdbMetadata(
    std::uint32_t node_count, int record_size, int ip_version,
    const std::string& languages = kMmdbEnglishOnly) {
  const auto uint16 = [](unsigned v) {
    return std::string{static_cast<char>(0xA2), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  const auto uint32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(0xC4), static_cast<char>(v >> 24),
                       static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  std::string metadata = "\xAB\xCD\xEFMaxMind.com";
  metadata += static_cast<char>(0xE9);
  metadata += MmdbText("binary_format_major_version") + uint16(2);
  metadata += MmdbText("binary_format_minor_version") + uint16(0);
  metadata += MmdbText("build_epoch") + std::string("\x01\x02\x01", 3);
  metadata += MmdbText("database_type") + MmdbText("Test");
  metadata +=
      MmdbText("description") + "\xE1" + MmdbText("en") + MmdbText("A test");
  metadata += MmdbText("languages") + languages;
  metadata +=
      MmdbText("ip_version") + uint16(static_cast<unsigned>(ip_version));
  metadata += MmdbText("node_count") + uint32(node_count);
  metadata +=
      MmdbText("record_size") + uint16(static_cast<unsigned>(record_size));
  return metadata;
}

// A whole file: `nodes` of 24-bit records, `separator` (16 zero bytes in a
// sound file), the data section `data` and the metadata.
inline std::string MmdbFile(
    const std::vector<std::array<std::uint32_t, 2>>& nodes,
    std::string_view data, int ip_version,
    std::string_view separator =
        std::string_view("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16)) {
  std::string file;
  for (const auto& node : nodes) {
    for (const std::uint32_t record : node) {
      file += static_cast<char>(record >> 16);
      file += static_cast<char>(record >> 8);
      file += static_cast<char>(record);
    }
  }
  file += separator;
  file += data;
  return file +
         MmdbMetadata(static_cast<std::uint32_t>(nodes.size()), 24, ip_version);
}

}  // namespace kavrel::testing
