// kavrel-load: does the range index's work of opening the window, from the
// command line, for timing it against other tools.
//
//   kavrel-load FILE          load FILE and build the three category lists
//   kavrel-load --pick FILE   then pick the largest district 21 times and
//                             print the median time of a pick in ms
#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <vector>

#include "range_index/address_totals.h"
#include "range_index/category_list.h"
#include "range_index/range_selection.h"
#include "range_index/record_list.h"

int main(int argc, char** argv) {
  using namespace kavrel;
  const bool pick = argc == 3 && std::strcmp(argv[1], "--pick") == 0;
  if (argc != 2 && !pick) {
    std::cerr << "usage: kavrel-load [--pick] FILE\n";
    return 2;
  }
  try {
    const Collator collator = Collator::ForUserLocale();
    const RecordList records = LoadRecordList(argv[argc - 1], collator);
    std::size_t listed = 0;
    for (Field field : {Field::kCity, Field::kRegion, Field::kDistrict}) {
      listed += BuildCategoryList(records, field, collator).size();
    }
    if (!pick) {
      std::cout << records.size() << " records, " << listed << " values\n";
      return 0;
    }
    const auto& districts = records.Values(Segment::kDistrict);
    if (districts.empty()) return 1;
    const auto largest = *std::max_element(
        districts.begin(), districts.end(), [&](auto a, auto b) {
          return SelectRanges(records, Segment::kDistrict, a).size() <
                 SelectRanges(records, Segment::kDistrict, b).size();
        });
    std::vector<double> times;
    std::uint64_t addresses = 0;
    for (int i = 0; i < 21; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const AddressTotals totals =
          CountAddresses(SelectRanges(records, Segment::kDistrict, largest));
      times.push_back(std::chrono::duration<double, std::milli>(
                          std::chrono::steady_clock::now() - start)
                          .count());
      addresses = totals.address_count;
    }
    std::nth_element(times.begin(), times.begin() + 10, times.end());
    std::cout << "pick_ms " << times[10] << " ranges "
              << SelectRanges(records, Segment::kDistrict, largest).size()
              << " addresses " << addresses << "\n";
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  return 0;
}
