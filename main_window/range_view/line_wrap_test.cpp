// Tests of breaking a line into rows: where rows start for lines that fit,
// ranges that break after their '-', and words too long for any row.
#include "main_window/range_view/line_wrap.h"

#include <QApplication>
#include <QtTest>
#include <vector>

namespace kavrel {

// Checks WrapLine by the columns at which rows start, using the application's font. The table
// gives each box width as a sample row of text, which the test turns into pixels with the same
// CharWidths that wraps the line, so the expected columns don't hang on one font's sizes. A
// separate case wraps a very long line.
class LineWrapTest : public QObject {
  Q_OBJECT

 private slots:
  void rowsStartWhereTheyShould_data() {
    QTest::addColumn<QString>("line");
    // The row is as wide as this text, and a quarter of its last character.
    QTest::addColumn<QString>("row");
    QTest::addColumn<std::vector<int>>("starts");
    QTest::newRow("fits") << "1.2.3.4-5.6.7.8"
                          << "1.2.3.4-5.6.7.8" << std::vector<int>{0};
    QTest::newRow("empty") << ""
                           << "0" << std::vector<int>{0};
    QTest::newRow("a range breaks after its dash")
        << "1.2.3.4-5.6.7.8"
        << "1.2.3.4-5.6" << std::vector<int>{0, 8};
    QTest::newRow("and after its spaces")
        << "1.2.3.4 - 5.6.7.8"
        << "1.2.3.4 - 5.6" << std::vector<int>{0, 10};
    QTest::newRow("digits break anywhere")
        << QString(25, u'7') << "0123456789" << std::vector<int>{0, 10, 20};
    // The 12 digits after the '-' are wider than the row, so the cut stays at column 12.
    QTest::newRow("an end too long for a row is cut")
        << "1.2.3.4-" + QString(12, u'7') << "1.2.3.4-0123"
        << std::vector<int>{0, 12};
    // The width is 0, so each character is taken only because it starts its row.
    QTest::newRow("a row holds one character at least")
        << "abc"
        << "" << std::vector<int>{0, 1, 2};
    QTest::newRow("marks that take no room fill a row up to its bound")
        << "1.2.3.4" + QString(300, QChar(0x0301)) << "1.2.3.4"
        << std::vector<int>{0, 256};
    QTest::newRow("surrogate pairs stay whole")
        << QString::fromUtf8("😀😀😀") << QString::fromUtf8("😀")
        << std::vector<int>{0, 2, 4};
  }
  void rowsStartWhereTheyShould() {
    QFETCH(QString, line);
    QFETCH(QString, row);
    QFETCH(std::vector<int>, starts);
    const CharWidths widths(QApplication::font());
    qreal width = 0;
    for (QChar c : row) width += widths.Of(c);
    // The extra quarter absorbs rounding without admitting another digit; back() needs a non-empty
    // row.
    if (!row.isEmpty()) width += widths.Of(row.back()) / 4;
    QCOMPARE(WrapLine(line, widths, width), starts);
  }

  void aLineOfMillionsOfCharactersWrapsWhole() {
    const CharWidths widths(QApplication::font());
    const QString line(2'000'000, u'5');
    // One spare pixel still leaves ten digits a row: 2,000,000 / 10 gives 200,000 rows, the last
    // from 1,999,990.
    const qreal width = 10 * widths.Of(u'5') + 1;
    const std::vector<int> starts = WrapLine(line, widths, width);
    QCOMPARE(starts.size(), std::size_t{200'000});
    QCOMPARE(starts[1], 10);
    QCOMPARE(starts.back(), 1'999'990);
  }
};

}  // namespace kavrel

QTEST_MAIN(kavrel::LineWrapTest)
#include "line_wrap_test.moc"
