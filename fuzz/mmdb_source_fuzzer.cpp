// Fuzzes the reading of MaxMind DB files as databases: the input is a
// file's search tree and data section, to which the target adds metadata
// that names a node count, record size and IP version the input chooses, so
// that most inputs reach the tree walk and the data's decoding. Whatever
// the bytes, the reading ends with records or an Error, and the records are
// networks in ascending address order, none overlapping.
//
// Byte 0: the record size (24, 28 or 32: its value mod 3) and with its top
// bit an IPv4 tree; bytes 1 and 2: the node count, big-endian; the rest:
// the tree, the 16-byte separator and the data, as they stand.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_reach.h"
#include "fuzz/scratch_file.h"
#include "range_index/addresses/packed_range.h"
#include "range_index/base/error.h"
#include "range_index/sources/mmdb_source.h"
#include "range_index/sources/testing/hand_made_mmdb.h"

// The reading runs on one thread: libFuzzer's coverage counters are
// shared, and threads that walk a tree at once would spend their time
// fighting over them (a tree of dead ends took a minute on 15). Set before
// anything asks for the width, which is read once.
[[maybe_unused]] const bool kOneThread = [] {
  setenv("KAVREL_THREADS", "1", 0);
  return true;
}();

// Inputs of shared subtrees may stand for millions of networks: the bound
// of a small file's size (13 million) takes seconds to reach under the
// sanitizers, a tenth of a second at this one, which finds the same faults.
constexpr std::uint64_t kMostNetworks = 65536;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace kavrel;
  using fuzzing::Require;
  if (size < 3) return 0;
  const unsigned record_size = 24 + 4 * (data[0] % 3);
  const unsigned ip_version = data[0] & 0x80 ? 4 : 6;
  const unsigned node_count = unsigned{data[1]} << 8 | data[2];
  const std::string file =
      std::string(reinterpret_cast<const char*>(data) + 3, size - 3) +
      testing::MmdbMetadata(node_count, static_cast<int>(record_size),
                            static_cast<int>(ip_version));
  const std::string path = fuzzing::WriteScratchFile(file);
  for (const CountryField country :
       {CountryField::kDropped, CountryField::kKeptWithLocation}) {
    try {
      const SourceLines source = ReadMmdbSource(
          path, country,
          SourceOptions{.language = "ru", .most_networks = kMostNetworks});
      const ParsedLines& lines = source.lines;
      std::uint64_t next = 0;
      for (const RawRecord& record : lines.records) {
        Require(record.packed(), "a network's range packs");
        Require(record.place < lines.places.size(), "a place of the list");
        std::array<char, kMaxPackedLength> text;
        UnpackRange(record.range, text.data());
        const std::string range(text.data(), PackedLength(record.range));
        const std::size_t dash = range.find('-');
        Require(dash != std::string::npos, "a range's text");
        // The first address, from its text.
        std::uint64_t first = 0;
        unsigned part = 0;
        for (std::size_t i = 0; i < dash; ++i) {
          if (range[i] == '.') {
            first = first << 8 | part;
            part = 0;
          } else {
            part = part * 10 + static_cast<unsigned>(range[i] - '0');
          }
        }
        first = first << 8 | part;
        Require(first >= next, "networks ascending and apart");
        next = first + 1;
      }
      if (!lines.records.empty()) fuzzing::Reached();
    } catch (const Error&) {
    }
  }
  return 0;
}
