// kavrel-window-picks: opens the window offscreen on a database and picks,
// as a click would, given rows of the district, region and city lists, each
// shown and painted; then quits. For measuring the window's peak memory
// across its largest picks (bench/odd_inputs --window), the rows of the
// entries with the most ranges are found first, in a run of their own so
// that the window's peak is its own. Error boxes are closed as they open.
//
//   kavrel-window-picks --largest FILE     print the rows of the district,
//                                          region and city with the most
//                                          ranges (-1 for none)
//   kavrel-window-picks FILE DISTRICT REGION CITY    pick those rows
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "bench/error_box_closer.h"
#include "bench/largest_entry.h"
#include "main_window/Unit1.h"
#include "main_window/database_preload.h"
#include "main_window/list_box.h"
#include "range_index/records/category_list.h"
#include "range_index/records/range_selection.h"
#include "range_index/records/record_list.h"
#include "range_index/text/collator.h"

using kavrel::bench::LargestEntryRow;
using namespace kavrel;

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc == 3 && std::string_view(argv[1]) == "--largest") {
    const Collator collator = Collator::ForUserLocale();
    RecordList records;
    try {
      records = LoadRecordList(argv[2], collator);
    } catch (const std::exception&) {
      // No records, nothing to pick: the window shows the error.
    }
    std::cout << LargestEntryRow(records, Field::kDistrict, Segment::kDistrict,
                                 collator)
              << ' '
              << LargestEntryRow(records, Field::kRegion, Segment::kRegion,
                                 collator)
              << ' '
              << LargestEntryRow(records, Field::kCity, Segment::kCity,
                                 collator)
              << '\n';
    return 0;
  }
  if (argc != 5) {
    std::cerr << "usage: kavrel-window-picks --largest FILE\n"
                 "       kavrel-window-picks FILE DISTRICT REGION CITY\n";
    return 2;
  }
  // As the program does, the database is read while the window is built.
  StartPreload(argv[1]);
  QApplication application(argc, argv);
  const kavrel::bench::ErrorBoxCloser closer;

  TForm1 form(QString::fromLocal8Bit(argv[1]));
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  const char* lists[] = {"ListBox1", "ListBox2", "ListBox3"};
  for (int i = 0; i < 3; ++i) {
    const int row = std::atoi(argv[2 + i]);
    if (row < 0) continue;
    auto* list_box = form.findChild<ListBox*>(lists[i]);
    list_box->scrollTo(list_box->model()->index(row, 0));
    QTest::mouseClick(list_box->viewport(), Qt::LeftButton, {},
                      list_box->RowRect(row).center());
    form.repaint();
  }
  return 0;
}
