// kavrel-mmdb-agreement: checks an exported MaxMind DB file against the
// database it came from, through libmaxminddb: for random addresses (half
// of them inside the database's ranges), the file's place and that of
// lookup --best (the smallest range that holds the address) must be the
// same, and so must every not-found. Prints the number of addresses, of
// disagreements and the reader's lookups a second; exits 1 on any
// disagreement.
//
//   kavrel-mmdb-agreement DATABASE MMDB [COUNT]    (default 1,000,000)
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "range_export/mmdb/mmdb_reading.h"
#include "range_index/addresses/address_text.h"
#include "range_index/coverage/address_lookup.h"
#include "range_index/coverage/best_record.h"
#include "range_index/records/record_list.h"

int main(int argc, char** argv) {
  using namespace kavrel;
  if (argc < 3) {
    std::cerr << "usage: kavrel-mmdb-agreement DATABASE MMDB [COUNT]\n";
    return 2;
  }
  const std::size_t count =
      argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1'000'000;
  const RecordList records = LoadRecordList(argv[1], Collator::ForUserLocale(),
                                            CountryField::kKeptWithLocation);
  const AddressLookup lookup(records);
  const BestRecord best(lookup, records);
  const mmdb::Reader reader(argv[2]);

  std::mt19937_64 random(2026);
  std::vector<std::uint32_t> addresses;
  addresses.reserve(count);
  RangeBuffer buffer;
  while (addresses.size() < count) {
    if (addresses.size() % 2 == 0 && !records.empty()) {
      const auto range =
          records.AddressRangeOf(random() % records.size(), buffer);
      if (!range) continue;
      addresses.push_back(
          static_cast<std::uint32_t>(range->first + random() % range->size()));
    } else {
      addresses.push_back(static_cast<std::uint32_t>(random()));
    }
  }

  std::vector<std::optional<mmdb::FoundPlace>> found(addresses.size());
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    found[i] = reader.Find(addresses[i]);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();

  std::size_t disagreements = 0;
  std::size_t not_found = 0;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    std::optional<mmdb::FoundPlace> expected;
    if (const auto position = best.Find(addresses[i])) {
      expected = mmdb::PlaceOfRecord(records, *position);
    } else {
      ++not_found;
    }
    if (found[i] != expected) {
      if (disagreements++ < 5) {
        std::cerr << "disagree: " << FormatAddress(addresses[i]) << "\n";
      }
    }
  }
  std::cout << addresses.size() << " addresses (" << not_found
            << " not found), " << disagreements << " disagreements; "
            << static_cast<std::uint64_t>(addresses.size() / seconds)
            << " libmaxminddb lookups a second\n";
  return disagreements == 0 ? 0 : 1;
}
