// Tests of where a TextModel's lines stand once laid out in rows: the
// column under a point of a row.
#include "main_window/range_view/row_layout.h"

#include <QApplication>
#include <QtTest>

namespace kavrel {

class RowLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  // A click anywhere along a row lands between characters, never between
  // the two halves of a surrogate pair (typing there made invalid UTF-16).
  void columnsUnderThePointerFallBetweenCharacters() {
    TextModel model;
    const QString text = QString::fromUtf8(
        "a\xF0\x9F\x98\x80"
        "b\xF0\x90\x8D\x88"
        "c");
    model.Reset(text);
    RowLayout layout(model);
    layout.SetWidth(QApplication::font(), 10'000);
    const RowPosition row{0, 0};
    const qreal width = layout.X(row, static_cast<int>(text.size()));
    QVERIFY(width > 0);
    QList<int> columns;
    for (qreal x = -2; x <= width + 2; x += 0.25) {
      const int column = layout.ColumnAt(row, x);
      if (columns.isEmpty() || columns.back() != column) columns << column;
    }
    // Every boundary, in order, and none inside a pair.
    QCOMPARE(columns, (QList<int>{0, 1, 3, 4, 6, 7}));
  }
};

}  // namespace kavrel

QTEST_MAIN(kavrel::RowLayoutTest)
#include "row_layout_test.moc"
