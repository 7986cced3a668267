// kavrel-generate-access-log: writes an access log in nginx's and Apache's
// combined format, for timing `kavrel-query annotate`. Four lines in five
// come from addresses inside the database's ranges, the rest from anywhere.
//
//   kavrel-generate-access-log DATABASE BYTES OUTPUT
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "range_index/addresses/address_text.h"
#include "range_index/records/record_list.h"

// Builds each log line from a random client address, a time stamp that depends on the line count
// alone, and a random path, reply size and agent.
int main(int argc, char** argv) {
  using namespace kavrel;
  if (argc != 4) {
    std::cerr << "usage: kavrel-generate-access-log DATABASE BYTES OUTPUT\n";
    return 2;
  }
  const RecordList records = LoadRecordList(argv[1], Collator("C"));
  const std::uint64_t bytes = std::strtoull(argv[2], nullptr, 10);
  std::ofstream out(argv[3], std::ios::binary);
  // The seed is fixed, so the same database and size give the same log.
  std::mt19937_64 random(7);
  static const char* const kPaths[] = {
      "/",
      "/index.html",
      "/api/v1/items",
      "/static/app.js",
      "/images/logo.png",
      "/search?q=%D0%BC%D0%BE%D1%81%D0%BA%D0%B2%D0%B0"};
  static const char* const kAgents[] = {
      "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0",
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, "
      "like Gecko) Chrome/131.0 Safari/537.36",
      "curl/8.5.0"};
  RangeBuffer buffer;
  std::string line;
  std::uint64_t written = 0;
  std::uint64_t second = 0;
  // Only whole lines are written, so the log may pass BYTES, by less than one line.
  while (written < bytes) {
    std::uint32_t address = static_cast<std::uint32_t>(random());
    // A remainder of 1 to 4 picks a record; an empty list must be ruled out before the modulo by
    // its size. A record without a range leaves the random address in place.
    if (random() % 5 != 0 && !records.empty()) {
      if (const auto range =
              records.AddressRangeOf(random() % records.size(), buffer)) {
        address =
            static_cast<std::uint32_t>(range->first + random() % range->size());
      }
    }
    char text[kWriteAddressRoom];
    line.assign(text, WriteAddress(text, address));
    // Forty lines share one value of s. Adding 10 keeps each time field at two digits without
    // padding: s = 49 gives 10:10:59.
    const std::uint64_t s = second++ / 40;
    line += " - - [16/Dec/2026:" + std::to_string(10 + s / 3600 % 12) + ":" +
            std::to_string(10 + s / 60 % 50) + ":" +
            std::to_string(10 + s % 50) + " +0300] \"GET ";
    line += kPaths[random() % std::size(kPaths)];
    line += " HTTP/1.1\" 200 " + std::to_string(random() % 100000) +
            " \"https://example.ru/\" \"";
    line += kAgents[random() % std::size(kAgents)];
    line += "\"\n";
    out << line;
    written += line.size();
  }
  // Closing first writes out what is still buffered, so the test below also catches a failure of
  // that last write.
  out.close();
  if (!out) {
    std::cerr << "cannot write " << argv[3] << "\n";
    return 1;
  }
  return 0;
}
