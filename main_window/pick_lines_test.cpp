// Tests of the lines of a pick as Memo2 reads them: lengths and slices in
// UTF-16, for short and long lines, ASCII or not, read in any order.
#include "main_window/pick_lines.h"

#include <QtTest>

#include "range_index/testing/test_support.h"

namespace kavrel {

class PickLinesTest : public QObject {
  Q_OBJECT

 private slots:
  void readsLongAndShortLinesInAnyOrder() {
    // Two long lines that are not ASCII (read a piece at a time, and kept
    // decoded), one long ASCII line and one short line.
    const QString cyrillic = QString(100'000, QChar(u'Я')) + u'ж';
    const QString marks = u'a' + QString(50'000, QChar(0x0301));
    const QString ascii = QString(70'000, u'7');
    const QString range = QStringLiteral("1.2.3.4-1.2.3.5ё");
    const RecordList records = testing::Parse(
        testing::Line(cyrillic.toStdString(), "Town", "Area", "Zone") +
        testing::Line(marks.toStdString(), "Town", "Area", "Zone") +
        testing::Line(ascii.toStdString(), "Town", "Area", "Zone") +
        testing::Line(range.toStdString(), "Town", "Area", "Zone"));
    const RangeList pick = SelectRanges(records, Segment::kCity, "Town");
    const PickLines lines(pick);
    QCOMPARE(lines.Count(), 4);
    QStringList expected;
    for (int i = 0; i < lines.Count(); ++i) expected.append(lines.Line(i));
    // Record order sorts the lines; each is one of those given.
    QStringList given{cyrillic, marks, ascii, range};
    std::sort(given.begin(), given.end());
    QStringList read = expected;
    std::sort(read.begin(), read.end());
    QCOMPARE(read, given);
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < lines.Count(); ++i) {
        const QString& line = expected[i];
        QCOMPARE(lines.Length(i), line.size());
        for (const qsizetype from :
             {qsizetype{0}, line.size() / 2, line.size() - 3}) {
          QCOMPARE(lines.Slice(i, from, 3), line.mid(from, 3));
        }
      }
    }
    QCOMPARE(lines.Joined(), expected.join(u'\n') + u'\n');
  }
};

}  // namespace kavrel

QTEST_MAIN(kavrel::PickLinesTest)
#include "pick_lines_test.moc"
