// Tests of ListBox on lists far longer than a window shows.
#include "main_window/list_box.h"

#include <QSignalSpy>
#include <QtTest>

class ListBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void asksOnlyForTheTextsItShows() {
    kavrel::ListBox list_box;
    list_box.resize(161, 345);
    int asked = 0;
    list_box.SetEntries(kCount, [&asked](int row) {
      ++asked;
      return EntryText(row);
    });
    list_box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list_box));
    list_box.repaint();
    QCOMPARE(list_box.count(), kCount);
    QVERIFY(asked > 0);
    QVERIFY2(asked < 1000, qPrintable(QString::number(asked)));
  }

  void typingSelectsAndShowsAnEntryFarDown() {
    kavrel::ListBox list_box;
    list_box.resize(161, 345);
    list_box.SetEntries(kCount, &EntryText);
    list_box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list_box));
    QSignalSpy clicks(&list_box, &kavrel::ListBox::Click);
    QTest::keyClick(&list_box, Qt::Key_Z);
    QCOMPARE(list_box.SelectedRow(), kCount - 1);
    QCOMPARE(clicks.count(), 1);
    QVERIFY(list_box.viewport()->rect().contains(
        list_box.RowRect(kCount - 1).center()));
    // New entries start with none selected.
    list_box.SetEntries(3, &EntryText);
    QCOMPARE(list_box.SelectedRow(), -1);
    QCOMPARE(list_box.count(), 3);
  }

 private:
  static constexpr int kCount = 1'000'000;

  static QString EntryText(int row) {
    return row == kCount - 1 ? QString("zeta")
                             : QString("entry %1").arg(row, 7, 10, QChar('0'));
  }
};

QTEST_MAIN(ListBoxTest)
#include "list_box_test.moc"
