// Benchmarks of the range index on generated databases of 200,000 and
// 1,000,000 lines: the load that opening the window does, picks of the
// largest district, the largest city and a small city, and the count of a
// single range.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "bench/database_generator.h"
#include "range_index/address_totals.h"
#include "range_index/category_list.h"
#include "range_index/range_selection.h"
#include "range_index/record_list.h"

namespace kavrel::bench {
namespace {

// Generated databases, one per line count, in a temporary directory that is
// removed at exit.
class Databases {
 public:
  ~Databases() {
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
  }

  const std::string& PathFor(std::int64_t lines) {
    if (directory_.empty()) {
      std::string pattern =
          (std::filesystem::temp_directory_path() / "kavrel-bench-XXXXXX")
              .string();
      directory_ = ::mkdtemp(pattern.data());
    }
    auto [it, added] = paths_.try_emplace(lines);
    if (added) {
      it->second = directory_ + "/" + std::to_string(lines) + ".db";
      GenerateDatabaseFile(it->second, static_cast<std::uint64_t>(lines), 1);
    }
    return it->second;
  }

  const RecordList& RecordsFor(std::int64_t lines) {
    auto [it, added] = records_.try_emplace(lines);
    if (added) it->second = LoadRecordList(PathFor(lines), collator_);
    return it->second;
  }

  const Collator& collator() const { return collator_; }

 private:
  std::string directory_;
  std::map<std::int64_t, std::string> paths_;
  std::map<std::int64_t, RecordList> records_;
  Collator collator_ = Collator("ru_RU.UTF-8");
};

Databases& Shared() {
  static Databases databases;
  return databases;
}

// The value of `segment` with the most records, or with the fewest.
std::string_view ValueBySize(const RecordList& records, Segment segment,
                             bool largest) {
  const auto& values = records.Values(segment);
  const auto size = [&](std::string_view value) {
    return SelectRanges(records, segment, value).size();
  };
  return *std::max_element(values.begin(), values.end(),
                           [&](std::string_view a, std::string_view b) {
                             return largest ? size(a) < size(b)
                                            : size(a) > size(b);
                           });
}

void BM_Load(benchmark::State& state) {
  const std::string& path = Shared().PathFor(state.range(0));
  for (auto _ : state) {
    RecordList records = LoadRecordList(path, Shared().collator());
    for (Field field : {Field::kCity, Field::kRegion, Field::kDistrict}) {
      benchmark::DoNotOptimize(
          BuildCategoryList(records, field, Shared().collator()));
    }
  }
  state.SetBytesProcessed(
      state.iterations() *
      static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_Load)->Arg(200'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void Pick(benchmark::State& state, Segment segment, bool largest) {
  const RecordList& records = Shared().RecordsFor(state.range(0));
  const std::string_view value = ValueBySize(records, segment, largest);
  for (auto _ : state) {
    const RangeList ranges = SelectRanges(records, segment, value);
    benchmark::DoNotOptimize(CountAddresses(ranges));
  }
  state.counters["ranges"] =
      static_cast<double>(SelectRanges(records, segment, value).size());
}

void BM_PickLargestDistrict(benchmark::State& state) {
  Pick(state, Segment::kDistrict, true);
}
void BM_PickLargestCity(benchmark::State& state) {
  Pick(state, Segment::kCity, true);
}
void BM_PickSmallCity(benchmark::State& state) {
  Pick(state, Segment::kCity, false);
}
BENCHMARK(BM_PickLargestDistrict)
    ->Arg(200'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PickLargestCity)
    ->Arg(200'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PickSmallCity)
    ->Arg(200'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMicrosecond);

void BM_CountWholeSpace(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        CountRangeAddresses("0.0.0.0-255.255.255.255", CodePage::kUtf8));
  }
}
void BM_CountSingleAddress(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        CountRangeAddresses("10.0.0.5-10.0.0.5", CodePage::kUtf8));
  }
}
BENCHMARK(BM_CountWholeSpace);
BENCHMARK(BM_CountSingleAddress);

}  // namespace
}  // namespace kavrel::bench

BENCHMARK_MAIN();
