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

  // Many lines are joined in parts on several threads: any stretch of
  // them, the IPv6 lines after the records' among them, as line by line.
  void joinsManyLinesAsOneByOne() {
    std::string file;
    for (int i = 0; i < 100'000; ++i) {
      file += testing::Line(std::to_string(i % 200) + "." +
                                std::to_string(i / 200 % 250) + ".0.0-" +
                                (i % 7 == 0 ? "Москва" : "10.0.0.1"),
                            "Town", "Area", "Zone");
    }
    file += testing::Line("2001:db8:: - 2001:db8::ff", "Town", "Area", "Zone");
    const RecordList records = testing::Parse(file);
    const RangeList pick = SelectRanges(records, Segment::kCity, "Town");
    const PickLines lines(pick,
                          SelectIpv6Ranges(records, Segment::kCity, "Town"));
    QCOMPARE(lines.Count(), 100'001);
    const auto one_by_one = [&lines](int first, int count) {
      QString text;
      for (int i = first; i < first + count; ++i) text += lines.Line(i) + u'\n';
      return text;
    };
    for (const auto& [first, count] :
         {std::pair{0, 100'001}, std::pair{1, 99'999}, std::pair{40'000, 3},
          std::pair{99'990, 11}, std::pair{5, 0}}) {
      QCOMPARE(lines.JoinedLines(first, count), one_by_one(first, count));
    }
  }
};

}  // namespace kavrel

QTEST_MAIN(kavrel::PickLinesTest)
#include "pick_lines_test.moc"
