// Benchmarks of the window on a generated database: opening the window
// against the core's load alone, and on the largest district's pick what a
// user does in Memo2: the pick to a repainted window, select all and copy
// until the clipboard holds the text, Ctrl+End, Page Down, the first typed
// letter and its Ctrl+Z, select all and Delete, Ctrl+X, their undo and
// redo, and the memory that edited lines and ten large edits take. What a pick
// cost when Memo2 held every line in a QPlainTextEdit document, as it did
// before it drew its lines itself: BM_SetTextIntoAnEmptyMemo.
//
// The database has 1,000,000 lines from seed 1, or KAVREL_BENCH_LINES lines
// from seed KAVREL_BENCH_SEED (3000 and 2026 make the sample database).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/database_generator.h"
#include "bench/largest_entry.h"
#include "main_window/Unit1.h"
#include "main_window/address_map_window.h"
#include "main_window/list_box.h"
#include "main_window/range_view/range_memo.h"
#include "range_index/records/category_list.h"
#include "range_index/records/database_file.h"
#include "range_index/records/range_selection.h"
#include "range_index/records/record_list.h"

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
  const Collator collator = Collator::ForUserLocale();
  return LargestEntryRow(LoadRecordList(kDatabaseFileName, collator),
                         Field::kDistrict, Segment::kDistrict, collator);
}

// The window on the database, shown and exposed.
class ShownWindow {
 public:
  explicit ShownWindow(benchmark::State& state) {
    form_.show();
    if (!QTest::qWaitForWindowExposed(&form_)) state.SkipWithError("no window");
  }
  TForm1& form() { return form_; }
  RangeMemo* memo() { return form_.findChild<RangeMemo*>("Memo2"); }
  void PickLargestDistrict() {
    static const int row = LargestDistrictRow();
    auto* districts = form_.findChild<ListBox*>("ListBox1");
    QTest::mouseClick(districts->viewport(), Qt::LeftButton, {},
                      districts->RowRect(row).center());
  }

 private:
  TForm1 form_;
};

void BM_PickLargestDistrictInTheWindow(benchmark::State& state) {
  ShownWindow window(state);
  for (auto _ : state) {
    window.PickLargestDistrict();
    window.form().repaint();
  }
  state.counters["lines"] =
      static_cast<double>(window.memo()->toPlainText().count(u'\n'));
}
BENCHMARK(BM_PickLargestDistrictInTheWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// "Карта адресов": the map of the largest district's pick at full detail
// (the pick's union, the cells, their colours), and a redraw of the view
// zoomed in and panned, at the window's size.
void BM_AddressMapOfTheLargestDistrict(benchmark::State& state) {
  const Collator collator = Collator::ForUserLocale();
  const RecordList records = LoadRecordList(kDatabaseFileName, collator);
  const CategoryList districts =
      BuildCategoryList(records, Field::kDistrict, collator);
  const RangeList pick =
      SelectRanges(records, Segment::kDistrict,
                   districts[static_cast<std::size_t>(LargestDistrictRow())]);
  // The database's map and the spans are made once, at the map's first
  // drawing.
  const DrawnMap first = DrawAddressMap(records, nullptr, RangeList(), 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        DrawAddressMap(records, first.spans, pick, 0, first.database));
  }
}
BENCHMARK(BM_AddressMapOfTheLargestDistrict)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_AddressMapRedraw(benchmark::State& state) {
  const Collator collator = Collator::ForUserLocale();
  const RecordList records = LoadRecordList(kDatabaseFileName, collator);
  AddressMapWidget map;
  map.resize(860, 680);
  map.SetImage(DrawAddressMap(records, nullptr, RangeList(), 1).image);
  map.show();
  if (!QTest::qWaitForWindowExposed(&map)) state.SkipWithError("no window");
  const QPointF at(430, 340);
  int step = 0;
  for (auto _ : state) {
    // In, and out again, about the middle, then a drag.
    QWheelEvent wheel(at, map.mapToGlobal(at), QPoint(),
                      QPoint(0, step++ % 2 == 0 ? 480 : -480), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&map, &wheel);
    map.repaint();
  }
}
BENCHMARK(BM_AddressMapRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SelectAllAndCopyTheLargestPick(benchmark::State& state) {
  ShownWindow window(state);
  window.PickLargestDistrict();
  for (auto _ : state) {
    QTest::keyClick(window.memo(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window.memo(), Qt::Key_C, Qt::ControlModifier);
    benchmark::DoNotOptimize(QApplication::clipboard()->text().size());
  }
}
BENCHMARK(BM_SelectAllAndCopyTheLargestPick)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CtrlEndOnTheLargestPick(benchmark::State& state) {
  ShownWindow window(state);
  window.PickLargestDistrict();
  for (auto _ : state) {
    state.PauseTiming();
    QTest::keyClick(window.memo(), Qt::Key_Home, Qt::ControlModifier);
    window.memo()->repaint();
    state.ResumeTiming();
    QTest::keyClick(window.memo(), Qt::Key_End, Qt::ControlModifier);
    window.memo()->repaint();
  }
}
BENCHMARK(BM_CtrlEndOnTheLargestPick)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PageDownInTheLargestPick(benchmark::State& state) {
  ShownWindow window(state);
  window.PickLargestDistrict();
  for (auto _ : state) {
    QTest::keyClick(window.memo(), Qt::Key_PageDown);
    window.memo()->repaint();
  }
}
BENCHMARK(BM_PageDownInTheLargestPick)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Picks the largest district afresh and puts the caret in the middle of
// its lines, without timing.
void PickAndPlaceTheCaret(benchmark::State& state, ShownWindow& window) {
  state.PauseTiming();
  window.PickLargestDistrict();
  RangeMemo* memo = window.memo();
  const int middle = memo->Model().LineCount() / 2;
  memo->Select({middle, 0}, {middle, 0});
  window.form().repaint();
  state.ResumeTiming();
}

void BM_FirstEditOfTheLargestPick(benchmark::State& state) {
  ShownWindow window(state);
  for (auto _ : state) {
    PickAndPlaceTheCaret(state, window);
    QTest::keyClick(window.memo(), Qt::Key_X);
    window.form().repaint();
  }
}
BENCHMARK(BM_FirstEditOfTheLargestPick)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_UndoOfTheFirstEdit(benchmark::State& state) {
  ShownWindow window(state);
  for (auto _ : state) {
    PickAndPlaceTheCaret(state, window);
    state.PauseTiming();
    QTest::keyClick(window.memo(), Qt::Key_X);
    window.form().repaint();
    state.ResumeTiming();
    QTest::keyClick(window.memo(), Qt::Key_Z, Qt::ControlModifier);
    window.form().repaint();
  }
}
BENCHMARK(BM_UndoOfTheFirstEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

// Large edits of the largest pick: select all and Delete, Ctrl+X, and the
// undo and redo of the deletion, each timed to a repainted window. `step`
// is done after the pick and `before` untimed.
template <typename Before, typename Step>
void TimeALargeEdit(benchmark::State& state, Before before, Step step) {
  ShownWindow window(state);
  RangeMemo* memo = window.memo();
  for (auto _ : state) {
    PickAndPlaceTheCaret(state, window);
    state.PauseTiming();
    before(memo);
    window.form().repaint();
    state.ResumeTiming();
    step(memo);
    window.form().repaint();
  }
  state.counters["lines"] = memo->Model().LineCount();
}

void SelectAllAndDelete(RangeMemo* memo) {
  QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(memo, Qt::Key_Delete);
}

void BM_SelectAllAndDeleteOfTheLargestPick(benchmark::State& state) {
  TimeALargeEdit(
      state, [](RangeMemo*) {}, SelectAllAndDelete);
}
BENCHMARK(BM_SelectAllAndDeleteOfTheLargestPick)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CutOfTheLargestPick(benchmark::State& state) {
  TimeALargeEdit(
      state,
      [](RangeMemo* memo) {
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
      },
      [](RangeMemo* memo) {
        QTest::keyClick(memo, Qt::Key_X, Qt::ControlModifier);
      });
}
BENCHMARK(BM_CutOfTheLargestPick)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UndoOfSelectAllAndDelete(benchmark::State& state) {
  TimeALargeEdit(state, SelectAllAndDelete, [](RangeMemo* memo) {
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
  });
}
BENCHMARK(BM_UndoOfSelectAllAndDelete)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RedoOfSelectAllAndDelete(benchmark::State& state) {
  TimeALargeEdit(
      state,
      [](RangeMemo* memo) {
        SelectAllAndDelete(memo);
        QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
      },
      [](RangeMemo* memo) {
        QTest::keyClick(memo, Qt::Key_Z,
                        Qt::ControlModifier | Qt::ShiftModifier);
      });
}
BENCHMARK(BM_RedoOfSelectAllAndDelete)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The heap after ten rounds of select all, Delete and Ctrl+Z on the largest
// pick, against the heap before them: heap_after_ten_edits_ratio.
void BM_MemoryOfTenLargeEdits(benchmark::State& state) {
  ShownWindow window(state);
  RangeMemo* memo = window.memo();
  double ratio = 0;
  for (auto _ : state) {
    PickAndPlaceTheCaret(state, window);
    const auto in_use = [] {
      const struct mallinfo2 info = mallinfo2();
      return static_cast<double>(info.uordblks + info.hblkhd);
    };
    const double before = in_use();
    for (int i = 0; i < 10; ++i) {
      SelectAllAndDelete(memo);
      window.form().repaint();
      QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
      window.form().repaint();
    }
    ratio = in_use() / before;
  }
  state.counters["heap_after_ten_edits_ratio"] = ratio;
}
BENCHMARK(BM_MemoryOfTenLargeEdits)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The heap that a letter typed into each of 10,000 lines of the pick takes,
// spread over the pick, with their undo steps: bytes_per_edited_line.
void BM_MemoryOfEditedLines(benchmark::State& state) {
  constexpr int kEdited = 10'000;
  ShownWindow window(state);
  RangeMemo* memo = window.memo();
  double bytes_per_line = 0;
  for (auto _ : state) {
    PickAndPlaceTheCaret(state, window);
    const int step = memo->Model().LineCount() / kEdited;
    const std::size_t before = mallinfo2().uordblks;
    for (int i = 0; i < kEdited; ++i) {
      memo->Select({i * step, 3}, {i * step, 3});
      QTest::keyClick(memo, Qt::Key_X);
    }
    window.form().repaint();
    bytes_per_line =
        static_cast<double>(mallinfo2().uordblks - before) / kEdited;
  }
  state.counters["bytes_per_edited_line"] = bytes_per_line;
}
BENCHMARK(BM_MemoryOfEditedLines)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// What a pick cost when Memo2 held every line in its document: the same
// text set into an empty QPlainTextEdit of Memo2's size and font.
void BM_SetTextIntoAnEmptyMemo(benchmark::State& state) {
  ShownWindow window(state);
  window.PickLargestDistrict();
  const QString text = window.memo()->toPlainText();
  QPlainTextEdit memo(&window.form());
  memo.setGeometry(window.memo()->geometry());
  memo.setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo.show();
  for (auto _ : state) {
    state.PauseTiming();
    memo.clear();
    window.form().repaint();
    state.ResumeTiming();
    memo.setPlainText(text);
    window.form().repaint();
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
