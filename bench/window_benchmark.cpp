// Benchmarks of the window on a generated database, each against its floor:
// opening the window against the core's load alone, and a pick of the
// largest district against setting the same text into an empty Memo2.
//
// The database has 1,000,000 lines from seed 1, or KAVREL_BENCH_LINES lines
// from seed KAVREL_BENCH_SEED (3000 and 2026 make the sample database).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/database_generator.h"
#include "main_window/Unit1.h"
#include "main_window/list_box.h"
#include "range_index/category_list.h"
#include "range_index/database_file.h"
#include "range_index/range_selection.h"
#include "range_index/record_list.h"

namespace kavrel::bench {
namespace {

std::uint64_t FromEnvironment(const char* name, std::uint64_t otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::strtoull(value, nullptr, 10) : otherwise;
}

// A directory holding the generated database, made current while it lives.
class DatabaseDirectory {
 public:
  DatabaseDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kavrel-window-bench-XXXXXX")
            .string();
    path_ = ::mkdtemp(pattern.data());
    GenerateDatabaseFile(path_ + "/" + std::string(kDatabaseFileName),
                         FromEnvironment("KAVREL_BENCH_LINES", 1'000'000),
                         FromEnvironment("KAVREL_BENCH_SEED", 1));
    std::filesystem::current_path(path_);
  }
  ~DatabaseDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

 private:
  std::string path_;
};

void BM_CoreLoad(benchmark::State& state) {
  const Collator collator = Collator::ForUserLocale();
  for (auto _ : state) {
    RecordList records = LoadRecordList(kDatabaseFileName, collator);
    for (Field field : {Field::kCity, Field::kRegion, Field::kDistrict}) {
      benchmark::DoNotOptimize(BuildCategoryList(records, field, collator));
    }
  }
}
BENCHMARK(BM_CoreLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenWindow(benchmark::State& state) {
  for (auto _ : state) {
    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) state.SkipWithError("no window");
    form.repaint();
  }
}
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

// The row of the district with the most ranges in ListBox1.
int LargestDistrictRow() {
  const RecordList records =
      LoadRecordList(kDatabaseFileName, Collator::ForUserLocale());
  const CategoryList districts =
      BuildCategoryList(records, Field::kDistrict, Collator::ForUserLocale());
  const auto largest =
      std::max_element(districts.begin(), districts.end(), [&](auto a, auto b) {
        return SelectRanges(records, Segment::kDistrict, a).size() <
               SelectRanges(records, Segment::kDistrict, b).size();
      });
  return static_cast<int>(largest - districts.begin());
}

void BM_PickLargestDistrictInTheWindow(benchmark::State& state) {
  TForm1 form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) state.SkipWithError("no window");
  auto* districts = form.findChild<ListBox*>("ListBox1");
  const int row = LargestDistrictRow();
  const QRect item = districts->RowRect(row);
  for (auto _ : state) {
    QTest::mouseClick(districts->viewport(), Qt::LeftButton, {}, item.center());
    form.repaint();
  }
  state.counters["lines"] = static_cast<double>(
      form.findChild<QPlainTextEdit*>("Memo2")->blockCount());
}
BENCHMARK(BM_PickLargestDistrictInTheWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The widget's own floor: the same text set into an empty Memo2.
void BM_SetTextIntoAnEmptyMemo(benchmark::State& state) {
  TForm1 form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) state.SkipWithError("no window");
  auto* districts = form.findChild<ListBox*>("ListBox1");
  auto* memo = form.findChild<QPlainTextEdit*>("Memo2");
  const int row = LargestDistrictRow();
  QTest::mouseClick(districts->viewport(), Qt::LeftButton, {},
                    districts->RowRect(row).center());
  const QString text = memo->toPlainText();
  for (auto _ : state) {
    state.PauseTiming();
    memo->clear();
    form.repaint();
    state.ResumeTiming();
    memo->setPlainText(text);
    form.repaint();
  }
}
BENCHMARK(BM_SetTextIntoAnEmptyMemo)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kavrel::bench

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  kavrel::bench::DatabaseDirectory directory;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
