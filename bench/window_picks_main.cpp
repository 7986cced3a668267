// kavrel-window-picks: opens the window offscreen on a database and picks,
// as a click would, the district, the region and the city with the most
// ranges, each shown and painted; then quits. For measuring the window's
// peak memory across its largest picks (bench/odd_inputs --window). Error
// boxes are closed as they open.
//
//   kavrel-window-picks FILE
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <iostream>

#include "main_window/Unit1.h"
#include "main_window/list_box.h"
#include "range_index/category_list.h"
#include "range_index/collator.h"
#include "range_index/range_selection.h"
#include "range_index/record_list.h"

namespace {

using namespace kavrel;

// The row of the value of `field` with the most ranges, or -1 when none.
int LargestRow(const RecordList& records, Field field, Segment segment,
               const Collator& collator) {
  const CategoryList values = BuildCategoryList(records, field, collator);
  const auto largest =
      std::max_element(values.begin(), values.end(), [&](auto a, auto b) {
        return SelectRanges(records, segment, a).size() <
               SelectRanges(records, segment, b).size();
      });
  return largest == values.end() ? -1
                                 : static_cast<int>(largest - values.begin());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc != 2) {
    std::cerr << "usage: kavrel-window-picks FILE\n";
    return 2;
  }
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (auto* box =
            qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      box->accept();
    }
  });
  closer.start(20);

  // The rows are found from the core's own lists before the window opens,
  // in a scope of their own, so that their memory is given back first.
  int rows[3];
  {
    const Collator collator = Collator::ForUserLocale();
    RecordList records;
    try {
      records = LoadRecordList(argv[1], collator);
    } catch (const std::exception&) {
      // No records and nothing to pick: the window shows the error.
    }
    rows[0] =
        LargestRow(records, Field::kDistrict, Segment::kDistrict, collator);
    rows[1] = LargestRow(records, Field::kRegion, Segment::kRegion, collator);
    rows[2] = LargestRow(records, Field::kCity, Segment::kCity, collator);
  }
  TForm1 form(QString::fromLocal8Bit(argv[1]));
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  const char* lists[] = {"ListBox1", "ListBox2", "ListBox3"};
  for (int i = 0; i < 3; ++i) {
    if (rows[i] < 0) continue;
    auto* list_box = form.findChild<ListBox*>(lists[i]);
    list_box->scrollTo(list_box->model()->index(rows[i], 0));
    QTest::mouseClick(list_box->viewport(), Qt::LeftButton, {},
                      list_box->RowRect(rows[i]).center());
    form.repaint();
  }
  return 0;
}
