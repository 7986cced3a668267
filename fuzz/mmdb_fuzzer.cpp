// Fuzzes the MaxMind DB export: arbitrary ranges and places in, the file
// read back with libmaxminddb, and each range's ends and neighbours found
// with the place of the smallest range that holds them (BestRecord). Every
// tree of two leaves or more is made in two parts and joined, as the trees
// of large databases are.
//
// Each 7 bytes of input are one line: a first address (4 bytes), a size
// (the low 5 bits of a byte: a block of 2^n addresses, or with the top bit
// a range of n addresses), and a city and a country (a byte each).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz/fuzz_reach.h"
#include "fuzz/scratch_file.h"
#include "range_export/mmdb/mmdb_file.h"
#include "range_export/mmdb/mmdb_reading.h"
#include "range_index/addresses/address_text.h"
#include "range_index/coverage/address_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace kavrel;
  using fuzzing::Require;
  std::string database;
  for (std::size_t at = 0; at + 7 <= size && at < 7 * 64; at += 7) {
    const std::uint32_t first = std::uint32_t{data[at]} << 24 |
                                std::uint32_t{data[at + 1]} << 16 |
                                std::uint32_t{data[at + 2]} << 8 | data[at + 3];
    const int n = data[at + 4] & 31;
    const std::uint64_t count =
        data[at + 4] & 128 ? n + 1 : std::uint64_t{1} << n;
    const std::uint32_t start =
        data[at + 4] & 128 ? first
                           : first & ~static_cast<std::uint32_t>(count - 1);
    const std::uint64_t last =
        std::min<std::uint64_t>(std::uint64_t{start} + count - 1, 0xFFFFFFFF);
    database += "1\t2\t" + FormatAddress(start) + " - " +
                FormatAddress(static_cast<std::uint32_t>(last)) + "\t" +
                (data[at + 6] % 3 == 0 ? "KZ" : "RU") + "\tCity" +
                std::to_string(data[at + 5] % 16) + "\tArea\tZone\n";
  }
  static const Collator collator("C");
  const RecordList records =
      ParseRecordList(database, collator, CountryField::kKeptWithLocation);
  std::ostringstream bytes;
  // The tree in blocks of a /8 or whole, by the input's size (the tests
  // take the exports' /12: so many blocks would slow each run tenfold).
  WriteMmdb(records, BestRecordSpans(records),
            {.build_epoch = 1, .tree_block_bits = size % 2 == 0 ? 24 : 32},
            bytes);
  const std::string text = bytes.str();
  const mmdb::Reader reader(fuzzing::WriteScratchFile(text));
  const AddressLookup lookup(records);
  const BestRecord best(lookup, records);
  RangeBuffer buffer;
  const auto check = [&](std::uint64_t address) {
    if (address > 0xFFFFFFFF) return;
    const auto ipv4 = static_cast<std::uint32_t>(address);
    const std::optional<std::uint32_t> position = best.Find(ipv4);
    const std::optional<mmdb::FoundPlace> found = reader.Find(ipv4);
    Require(position.has_value() == found.has_value(), "found or not");
    if (!position) return;
    Require(*found == mmdb::PlaceOfRecord(records, *position), "the place");
    fuzzing::Reached();
    Require(reader.Find("::ffff:" + FormatAddress(ipv4)) == found,
            "the mapped address");
  };
  check(0);
  check(0xFFFFFFFF);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (const auto range = records.AddressRangeOf(i, buffer)) {
      check(std::uint64_t{range->first} - 1);
      check(range->first);
      check(range->last);
      check(std::uint64_t{range->last} + 1);
    }
  }
  return 0;
}
