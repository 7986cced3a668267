// Fuzzes the MaxMind DB export: arbitrary ranges and places in, the file
// read back with libmaxminddb, and each range's ends and neighbours found
// with the place of the smallest range that holds them (BestRecord).
//
// Each 7 bytes of input are one line: a first address (4 bytes), a size
// (the low 5 bits of a byte: a block of 2^n addresses, or with the top bit
// a range of n addresses), and a city and a country (a byte each).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "range_export/mmdb/mmdb_file.h"
#include "range_export/mmdb/mmdb_reading.h"
#include "range_index/addresses/address_text.h"
#include "range_index/coverage/address_lookup.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// A file of the fuzzer's own, written anew for each input.
const std::string& ScratchPath() {
  static const std::string path = [] {
    char name[] = "/tmp/kavrel-mmdb-fuzz-XXXXXX";
    const int file = ::mkstemp(name);
    Require(file >= 0, "a scratch file");
    ::close(file);
    return std::string(name);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace kavrel;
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
      ParseRecordList(database, collator, CountryField::kKept);
  std::ostringstream bytes;
  WriteMmdb(records, BestRecordSpans(records), {.build_epoch = 1}, bytes);
  {
    std::FILE* file = std::fopen(ScratchPath().c_str(), "wb");
    Require(file != nullptr, "the scratch file opens");
    const std::string text = bytes.str();
    Require(std::fwrite(text.data(), 1, text.size(), file) == text.size(),
            "the scratch file is written");
    std::fclose(file);
  }

  const mmdb::Reader reader(ScratchPath());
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
