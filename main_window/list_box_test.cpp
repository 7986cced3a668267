// Tests of ListBox on lists far longer than a window shows.
#include "main_window/list_box.h"

#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>
#include <functional>

#include "main_window/test_patience.h"

// Each private slot is one test that builds and shows its own list box, so no selection or scroll
// position passes from one test to the next.
class ListBoxTest : public QObject {
  Q_OBJECT

 private slots:
  // At 13 pixels a row, 345 pixels hold about 27 rows. The limit of 1000 leaves room for repeated
  // paints and measuring, yet a single pass over the million entries would break it.
  void asksOnlyForTheTextsItShows() {
    kavrel::ListBox list_box;
    list_box.resize(161, 345);
    int asked = 0;
    list_box.SetEntries(kCount, [&asked](int row) {
      ++asked;
      return EntryText(row);
    });
    list_box.show();
    QVERIFY(
        QTest::qWaitForWindowExposed(&list_box, kavrel::testing::kPatienceMs));
    // Paints at once, so that the check for at least one request does not depend on when the
    // window system asks for a paint.
    list_box.repaint();
    QCOMPARE(list_box.Count(), kCount);
    QVERIFY(asked > 0);
    QVERIFY2(asked < 1000, qPrintable(QString::number(asked)));
  }

  void typingSelectsAndShowsAnEntryFarDown() {
    kavrel::ListBox list_box;
    list_box.resize(161, 345);
    list_box.SetEntries(kCount, &EntryText);
    list_box.show();
    QVERIFY(
        QTest::qWaitForWindowExposed(&list_box, kavrel::testing::kPatienceMs));
    QSignalSpy clicks(&list_box, &kavrel::ListBox::Click);
    // Only the last entry starts with "z", so this one key must carry the selection from none to
    // row 999,999.
    QTest::keyClick(&list_box, Qt::Key_Z);
    QCOMPARE(list_box.SelectedRow(), kCount - 1);
    QCOMPARE(clicks.count(), 1);
    // The selection alone would not show this: the view must also have scrolled, or the row's
    // rectangle would lie far below the viewport.
    QVERIFY(list_box.viewport()->rect().contains(
        list_box.RowRect(kCount - 1).center()));
    // New entries start with none selected.
    list_box.SetEntries(3, &EntryText);
    QCOMPARE(list_box.SelectedRow(), -1);
    QCOMPARE(list_box.Count(), 3);
  }

  // Every change of the selection by the user sends Click once; a left
  // press sends it even on the selected entry; nothing else selects.
  void everyGestureThatSelectsSendsClick() {
    using Gesture = std::function<void(kavrel::ListBox&)>;
    // The gesture makers capture by value because the function returned runs later, from the
    // table. The row's rectangle is looked up only then, on the list box of that case.
    const auto press = [](int row, Qt::MouseButton button,
                          Qt::KeyboardModifiers modifiers = {}) {
      return [=](kavrel::ListBox& list_box) {
        QTest::mouseClick(list_box.viewport(), button, modifiers,
                          list_box.RowRect(row).center());
      };
    };
    // Moves through the rows one at a time, so that each row entered is a change of its own. For
    // drag(2, 5) the press on the selected row 2 sends one Click and rows 3, 4 and 5 send one
    // each, which makes 4.
    const auto drag = [](int from, int to) {
      return [=](kavrel::ListBox& list_box) {
        QWidget* viewport = list_box.viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {},
                          list_box.RowRect(from).center());
        for (int row = from + 1; row <= to; ++row) {
          // The left button goes into the held buttons, not into the button that caused the event:
          // mouseMoveEvent selects only while buttons() contains it.
          QMouseEvent move(
              QEvent::MouseMove, list_box.RowRect(row).center(),
              viewport->mapToGlobal(list_box.RowRect(row).center()),
              Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
          QApplication::sendEvent(viewport, &move);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {},
                            list_box.RowRect(to).center());
      };
    };
    const auto key = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
      return [=](kavrel::ListBox& list_box) {
        QTest::keyClick(&list_box, key, modifiers);
      };
    };
    const struct {
      const char* name;
      Gesture gesture;
      int row;     // selected afterwards; row 2 is selected before
      int clicks;  // Click signals sent
    } kCases[] = {
        {"left press on another entry", press(5, Qt::LeftButton), 5, 1},
        {"left press on the selected entry", press(2, Qt::LeftButton), 2, 1},
        {"right press on another entry", press(5, Qt::RightButton), 2, 0},
        {"middle press on another entry", press(5, Qt::MiddleButton), 2, 0},
        {"ctrl+press on the selected entry",
         press(2, Qt::LeftButton, Qt::ControlModifier), 2, 1},
        {"shift+press on another entry",
         press(6, Qt::LeftButton, Qt::ShiftModifier), 6, 1},
        {"drag over three entries", drag(2, 5), 5, 4},
        {"down", key(Qt::Key_Down), 3, 1},
        {"ctrl+down", key(Qt::Key_Down, Qt::ControlModifier), 3, 1},
        {"ctrl+space", key(Qt::Key_Space, Qt::ControlModifier), 2, 0},
        {"end", key(Qt::Key_End), kRows - 1, 1},
        {"up at the first entry then down",
         [](kavrel::ListBox& list_box) {
           // SelectRow sends no Click, so only the keys count here: Up at row 0 changes nothing
           // and Down moves to row 1, one Click in all.
           list_box.SelectRow(0);
           QTest::keyClick(&list_box, Qt::Key_Up);
           QTest::keyClick(&list_box, Qt::Key_Down);
         },
         1, 1},
    };
    // A fresh list box for each case keeps the selection, scrolling and typed text of one gesture
    // out of the next.
    for (const auto& c : kCases) {
      kavrel::ListBox list_box;
      // The lowest row pressed is 6, whose centre is at 6 * 13 + 6 = 84 pixels, inside the
      // viewport; a press on a row out of sight would miss the list.
      list_box.resize(161, 8 * 13);  // shows 8 of the entries
      list_box.SetEntries(kRows, &EntryText);
      list_box.show();
      QVERIFY(QTest::qWaitForWindowExposed(&list_box,
                                           kavrel::testing::kPatienceMs));
      list_box.setFocus();
      list_box.SelectRow(2);
      QSignalSpy clicks(&list_box, &kavrel::ListBox::Click);
      c.gesture(list_box);
      // The message names the case, since a failed check leaves the function and the table's
      // position would otherwise be unknown.
      QVERIFY2(
          list_box.SelectedRow() == c.row,
          qPrintable(
              QString("%1: row %2").arg(c.name).arg(list_box.SelectedRow())));
      QVERIFY2(
          clicks.count() == c.clicks,
          qPrintable(QString("%1: %2 clicks").arg(c.name).arg(clicks.count())));
    }
  }

  // Ctrl with a press once cleared the selection; the next Down then
  // jumped to the first entry.
  void downAfterCtrlPressGoesOnFromTheSelectedEntry() {
    kavrel::ListBox list_box;
    list_box.resize(161, 8 * 13);
    list_box.SetEntries(kRows, &EntryText);
    list_box.show();
    QVERIFY(
        QTest::qWaitForWindowExposed(&list_box, kavrel::testing::kPatienceMs));
    QTest::mouseClick(list_box.viewport(), Qt::LeftButton, {},
                      list_box.RowRect(3).center());
    QTest::mouseClick(list_box.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list_box.RowRect(3).center());
    // Row 4 is reached only if row 3 is still selected: with no selection, keyPressEvent answers
    // Down by selecting row 0.
    QTest::keyClick(&list_box, Qt::Key_Down);
    QCOMPARE(list_box.SelectedRow(), 4);
  }

  // The focus frame stands on the first entry before anything is selected;
  // a modifier key pressed there selects nothing.
  void modifierKeysAloneSelectNothing() {
    kavrel::ListBox list_box;
    list_box.SetEntries(kRows, &EntryText);
    list_box.show();
    QVERIFY(
        QTest::qWaitForWindowExposed(&list_box, kavrel::testing::kPatienceMs));
    list_box.setFocus(Qt::TabFocusReason);
    QSignalSpy clicks(&list_box, &kavrel::ListBox::Click);
    for (Qt::Key key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt}) {
      // These keys are neither typed text nor arrows, so they go on to QListView's own handling.
      // The checks after the loop cover all three presses together.
      QTest::keyClick(&list_box, key);
    }
    QCOMPARE(list_box.SelectedRow(), -1);
    QCOMPARE(clicks.count(), 0);
  }

  void focusShowsOnTheFirstEntryBeforeAnySelection() {
    kavrel::ListBox list_box;
    list_box.SetEntries(kRows, &EntryText);
    QCOMPARE(list_box.CurrentRow(), -1);
    list_box.show();
    QVERIFY(
        QTest::qWaitForWindowExposed(&list_box, kavrel::testing::kPatienceMs));
    list_box.activateWindow();
    list_box.setFocus(Qt::TabFocusReason);
    // Focus arrives through the window system some time after the request, so the check is
    // repeated until it holds or the time runs out.
    QTRY_VERIFY_WITH_TIMEOUT(list_box.hasFocus(), kavrel::testing::kPatienceMs);
    // focusInEvent makes row 0 current with NoUpdate, which is why the current and the selected
    // row differ here.
    QCOMPARE(list_box.CurrentRow(), 0);
    QCOMPARE(list_box.SelectedRow(), -1);
  }

  // A focused list frames its current entry, a selected one too, in the
  // entry's text colour; a list without the focus does not.
  void theFocusedListFramesItsCurrentEntry() {
    // Declared before its children so that it is destroyed after them; otherwise it would delete
    // widgets that live on the stack.
    QWidget window;
    kavrel::ListBox list_box(&window);
    list_box.resize(161, 100);
    // Something else that can take the focus, so that the list loses it while the window stays
    // active. It is placed below the list's 100 pixels so as not to cover it.
    QListView other(&window);
    other.move(0, 120);
    list_box.SetEntries(kRows, &EntryText);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window, kavrel::testing::kPatienceMs));
    for (int selected : {-1, 0}) {
      // Done before the focus goes away and comes back: -1 also clears the current entry, and
      // focusInEvent then makes row 0 current again, unselected.
      list_box.SelectRow(selected);
      // The same choice of colour as in EntryDelegate::paint; the two must change together.
      const QRgb frame_colour =
          list_box.palette()
              .color(selected == 0 ? QPalette::HighlightedText : QPalette::Text)
              .rgb();
      // Pixels of the frame's colour along the entry's top edge.
      const auto framed = [&] {
        const QRect row = list_box.RowRect(0);
        const QImage image = list_box.viewport()->grab(row).toImage();
        int count = 0;
        for (int x = 0; x < image.width(); ++x) {
          count += image.pixel(x, 0) == frame_colour;
        }
        return count;
      };
      other.setFocus();
      QTRY_VERIFY_WITH_TIMEOUT(!list_box.hasFocus(),
                               kavrel::testing::kPatienceMs);
      QCOMPARE(framed(), 0);
      list_box.setFocus(Qt::TabFocusReason);
      QTRY_VERIFY_WITH_TIMEOUT(list_box.hasFocus(),
                               kavrel::testing::kPatienceMs);
      // The frame is dotted, so only part of the top edge has its colour; more than 20 pixels is
      // enough to tell it from none.
      QVERIFY2(framed() > 20, qPrintable(QString("selected %1").arg(selected)));
    }
  }

  // An entry too wide for the list shows whole in a tooltip; one that fits
  // has none.
  void aCutEntryShowsWholeInATooltip() {
    // Declared before the list box, which reads the texts by reference whenever it needs one.
    const QStringList texts = {"short",
                               "A name far too long to fit into the list box "
                               "that is only so wide"};
    kavrel::ListBox list_box;
    list_box.resize(145, 100);
    list_box.SetEntries(2, [&](int row) { return texts[row]; });
    list_box.show();
    QVERIFY(
        QTest::qWaitForWindowExposed(&list_box, kavrel::testing::kPatienceMs));
    const auto tooltip_at = [&](int row) {
      const QPoint point = list_box.RowRect(row).center();
      // Sent straight to the viewport, where the view passes it to the delegate's helpEvent, so no
      // pointer has to rest over the row.
      QHelpEvent help(QEvent::ToolTip, point,
                      list_box.viewport()->mapToGlobal(point));
      QApplication::sendEvent(list_box.viewport(), &help);
      return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The short entry goes first, while no tooltip is up, so that its empty result does not depend
    // on an earlier one having closed.
    QCOMPARE(tooltip_at(0), QString());
    QCOMPARE(tooltip_at(1), texts[1]);
  }

 private:
  static constexpr int kCount = 1'000'000;
  // More rows than the small list boxes show, so End has to go beyond the entries in sight.
  static constexpr int kRows = 30;

  // Row 42 gives "entry 0000042". Only row kCount - 1 gives "zeta", so lists of kRows entries
  // never contain it.
  static QString EntryText(int row) {
    return row == kCount - 1 ? QString("zeta")
                             : QString("entry %1").arg(row, 7, 10, QChar('0'));
  }
};

QTEST_MAIN(ListBoxTest)
#include "list_box_test.moc"
