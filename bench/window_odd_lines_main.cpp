// kavrel-window-odd-lines: opens the window offscreen on a database, picks
// the first city as a click would, then repaints Memo2 and clicks at the
// right end of its first row; prints how long each took, in milliseconds:
//
//   pick_ms repaint_ms click_ms
//
// For lines that are hard to lay out (bench/odd_inputs --window): a range
// text of millions of non-ASCII characters, or of thousands of characters
// that take no room.
//
//   kavrel-window-odd-lines FILE
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>

#include "bench/error_box_closer.h"
#include "main_window/Unit1.h"
#include "main_window/list_box.h"
#include "main_window/range_view/range_memo.h"

using namespace kavrel;

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc != 2) {
    std::fprintf(stderr, "usage: kavrel-window-odd-lines FILE\n");
    return 2;
  }
  QApplication application(argc, argv);
  const kavrel::bench::ErrorBoxCloser closer;

  TForm1 form(QString::fromLocal8Bit(argv[1]));
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  auto* cities = form.findChild<ListBox*>("ListBox3");
  auto* memo = form.findChild<RangeMemo*>("Memo2");
  QElapsedTimer timer;

  timer.start();
  QTest::mouseClick(cities->viewport(), Qt::LeftButton, {},
                    cities->RowRect(0).center());
  form.repaint();
  const double pick_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;

  timer.restart();
  memo->viewport()->repaint();
  const double repaint_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;

  timer.restart();
  QWidget* viewport = memo->viewport();
  QTest::mouseClick(viewport, Qt::LeftButton, {},
                    QPoint(viewport->width() - 3, 5));
  memo->viewport()->repaint();
  const double click_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;

  std::printf("%.1f %.1f %.1f\n", pick_ms, repaint_ms, click_ms);
  return 0;
}
