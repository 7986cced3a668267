// kavrel-load: does the range index's work of opening the window, from the
// command line, for timing it against other tools.
//
//   kavrel-load FILE            load FILE and build the three category lists
//   kavrel-load --pick FILE     then pick the largest district 21 times and
//                               print the median time of a pick in ms
//   kavrel-load --pick-city FILE  the same for the largest city (of a name
//                               not empty)
//   kavrel-load --union FILE    then merge the largest district's ranges and
//                               make their CIDR blocks 21 times, and print
//                               the median time in ms
//   kavrel-load --lookup FILE   then build the address lookup 11 times and
//                               print the median time in ms, and look up
//                               10,000,000 random addresses on one core and
//                               print how many a second
//   kavrel-load --lookup6 FILE  the same of the IPv6 ranges' lookup, the
//                               best range of 10,000,000 random addresses,
//                               half of them in the ranges
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

#include "range_index/coverage/address_lookup.h"
#include "range_index/coverage/address_totals.h"
#include "range_index/coverage/ipv6_lookup.h"
#include "range_index/coverage/range_union.h"
#include "range_index/records/category_list.h"
#include "range_index/records/range_selection.h"
#include "range_index/records/record_list.h"
#include "range_index/sources/open_database.h"

namespace {

using namespace kavrel;

// The median time of `runs` runs of `work`, in ms, each after an untimed
// run of `prepare`.
double MedianMs(
    int runs, const std::function<void()>& work,
    const std::function<void()>& prepare = [] {}) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(
                        std::chrono::steady_clock::now() - start)
                        .count());
  }
  std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
  return times[static_cast<std::size_t>(runs / 2)];
}

// The value of `segment` with the most records, an empty one left out.
std::string_view Largest(const RecordList& records, Segment segment) {
  std::string_view largest;
  std::size_t most = 0;
  for (std::string_view value : records.Values(segment)) {
    const std::size_t size = SelectRanges(records, segment, value).size();
    if (!value.empty() && size > most) {
      largest = value;
      most = size;
    }
  }
  return largest;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 3 ? argv[1] : "";
  if (argc != 2 && mode != "--pick" && mode != "--pick-city" &&
      mode != "--union" && mode != "--lookup" && mode != "--lookup6") {
    std::cerr << "usage: kavrel-load "
                 "[--pick|--pick-city|--union|--lookup|--lookup6] FILE\n";
    return 2;
  }
  try {
    const Collator collator = Collator::ForUserLocale();
    const RecordList records = OpenDatabase(argv[argc - 1], collator).records;
    const CategoryLists lists = BuildCategoryLists(records, collator);
    const std::size_t listed =
        lists.districts.size() + lists.regions.size() + lists.cities.size();
    if (mode.empty()) {
      std::cout << records.size() << " records, " << listed << " values\n";
      return 0;
    }
    if (mode == "--lookup6") {
      const Ipv6Records& ipv6 = records.ipv6();
      if (ipv6.empty()) return 1;
      std::unique_ptr<Ipv6Lookup> lookup;
      const double index_ms = MedianMs(
          11, [&] { lookup = std::make_unique<Ipv6Lookup>(ipv6); },
          [&] { lookup.reset(); });
      std::mt19937_64 random(1);
      std::vector<Ipv6Address> addresses(10'000'000);
      for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (i % 2 == 0) {
          const Ipv6Range& range = ipv6.ranges()[random() % ipv6.size()];
          const Uint128 size = range.last.number() - range.first.number();
          const Uint128 offset = (Uint128{random()} << 64 | random()) %
                                 (size == kMaxUint128 ? kMaxUint128 : size + 1);
          addresses[i] = Ipv6Address::FromNumber(range.first.number() + offset);
        } else {
          addresses[i] = {0x2000000000000000 | random() >> 3, random()};
        }
      }
      std::size_t found = 0;
      const double lookup_ms = MedianMs(1, [&] {
        for (const Ipv6Address& address : addresses) {
          found += lookup->Best(address).has_value();
        }
      });
      std::cout << "index_ms " << index_ms << " lookups_per_second "
                << addresses.size() / lookup_ms * 1000 << " found " << found
                << "\n";
      return 0;
    }
    if (mode == "--lookup") {
      // Each build is freed before the next is timed. Every build pays
      // the page faults of memory handed back to the system and taken
      // again; kept, they would take ever more memory that no process has
      // used since the machine started, which costs a virtual machine
      // several times as much the first time only.
      std::unique_ptr<AddressLookup> lookup;
      const double index_ms = MedianMs(
          11, [&] { lookup = std::make_unique<AddressLookup>(records); },
          [&] { lookup.reset(); });
      std::mt19937 random(1);
      std::vector<std::uint32_t> addresses(10'000'000);
      for (std::uint32_t& address : addresses) address = random();
      std::vector<std::uint32_t> positions;
      std::size_t found = 0;
      const double lookup_ms = MedianMs(1, [&] {
        for (std::uint32_t address : addresses) {
          positions.clear();
          lookup->Find(address, positions);
          found += positions.size();
        }
      });
      std::cout << "index_ms " << index_ms << " lookups_per_second "
                << addresses.size() / lookup_ms * 1000 << " found " << found
                << "\n";
      return 0;
    }
    const Segment segment =
        mode == "--pick-city" ? Segment::kCity : Segment::kDistrict;
    const std::string_view largest = Largest(records, segment);
    if (largest.empty()) return 1;
    const RangeList ranges = SelectRanges(records, segment, largest);
    if (mode == "--union") {
      std::size_t blocks = 0;
      const double ms = MedianMs(
          21, [&] { blocks = CountCidrBlocks(MergeRanges(ranges).merged); });
      std::cout << "union_ms " << ms << " ranges " << ranges.size()
                << " blocks " << blocks << "\n";
      return 0;
    }
    std::uint64_t addresses = 0;
    const double ms = MedianMs(21, [&] {
      addresses =
          CountAddresses(SelectRanges(records, segment, largest)).address_count;
    });
    std::cout << "pick_ms " << ms << " ranges " << ranges.size()
              << " addresses " << addresses << "\n";
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  return 0;
}
