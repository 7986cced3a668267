// Benchmarks of the range index on generated databases of 200,000 and
// 1,000,000 lines: the load that opening the window does, picks of the
// largest district, the largest city and a small city, and the count of a
// single range.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/database_generator.h"
#include "range_index/coverage/address_totals.h"
#include "range_index/records/category_list.h"
#include "range_index/records/range_selection.h"
#include "range_index/records/record_list.h"

namespace kavrel::bench {
namespace {

// Lines that leave the record order's fast path, put into a generated
// database of 1,000,000 lines.
enum OddForm {
  kOneColonLine,          // one more line whose city holds a colon
  kColonPerThousand,      // one line in every 1,000 with a colon in its city
  kOddRangePerThousand,   // one in every 1,000 with a range that does not pack
  kUpperCasePerThousand,  // one in every 1,000 with its city in upper case
};

// Field `index` (from 0) of a tab-separated line.
std::string& FieldOf(std::vector<std::string>& fields, size_t index) {
  if (fields.size() <= index) fields.resize(index + 1);
  return fields[index];
}

// Writes `from` to `to` with the lines of `form` in it.
void WriteWithOddLines(const std::string& from, const std::string& to,
                       OddForm form) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  std::string line;
  for (std::uint64_t number = 1; std::getline(in, line); ++number) {
    if (form == kOneColonLine || number % 1000 != 0) {
      out << line << '\n';
      continue;
    }
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
      const size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    std::string& city = FieldOf(fields, 4);
    if (form == kColonPerThousand) city.insert(city.size() / 2, ":");
    if (form == kOddRangePerThousand) {
      FieldOf(fields, 2).append("00000000000000000000000000");
    }
    if (form == kUpperCasePerThousand) {
      for (char& c : city) {
        const auto byte = static_cast<unsigned char>(c);
        // ASCII and windows-1251 Cyrillic lower-case letters.
        if ((byte >= 'a' && byte <= 'z') || byte >= 0xE0)
          c = static_cast<char>(byte - 0x20);
      }
    }
    for (size_t i = 0; i < fields.size(); ++i) {
      out << (i > 0 ? "\t" : "") << fields[i];
    }
    out << '\n';
  }
  if (form == kOneColonLine) {
    out << "1\t2\t1.0.0.0 - 1.0.0.9\tRU\tOst:Brin\tArea\tZone\r\n";
  }
}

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

  // The database of 1,000,000 lines with the lines of `form` in it.
  const std::string& OddPathFor(OddForm form) {
    const std::string& clean = PathFor(1'000'000);
    auto [it, added] = odd_paths_.try_emplace(form);
    if (added) {
      it->second = directory_ + "/odd" + std::to_string(form) + ".db";
      WriteWithOddLines(clean, it->second, form);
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
  std::map<int, std::string> odd_paths_;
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

void Load(benchmark::State& state, const std::string& path) {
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

void BM_Load(benchmark::State& state) {
  Load(state, Shared().PathFor(state.range(0)));
}
BENCHMARK(BM_Load)->Arg(200'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The load of 1,000,000 lines with odd lines among them, by OddForm: to be
// read against BM_Load/1000000.
void BM_LoadWithOddLines(benchmark::State& state) {
  Load(state, Shared().OddPathFor(static_cast<OddForm>(state.range(0))));
}
BENCHMARK(BM_LoadWithOddLines)
    ->ArgName("form")
    ->DenseRange(kOneColonLine, kUpperCasePerThousand)
    ->Unit(benchmark::kMillisecond);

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
