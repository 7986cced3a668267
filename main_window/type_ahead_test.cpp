// Tests of the window's pieces that need no window: type-ahead and the
// error box's title and text.
#include "main_window/type_ahead.h"

#include <QtTest>

#include "main_window/error_box.h"

class TypeAheadTest : public QObject {
  Q_OBJECT

 private slots:
  void findsTheFirstEntryWithThePrefix_data() {
    QTest::addColumn<QStringList>("keys");  // "\b" is Backspace
    QTest::addColumn<int>("row");           // -1: nothing found
    QTest::newRow("empty prefix") << QStringList{"\b"} << 0;
    QTest::newRow("first letter") << QStringList{"м"} << 1;
    QTest::newRow("upper case") << QStringList{"М", "У"} << 2;
    QTest::newRow("latin") << QStringList{"a", "B"} << 4;
    QTest::newRow("no entry") << QStringList{"ж"} << -1;
    QTest::newRow("backspace") << QStringList{"м", "у", "\b"} << 1;
    QTest::newRow("after a miss") << QStringList{"м", "ж", "\b"} << 1;
  }

  void findsTheFirstEntryWithThePrefix() {
    QFETCH(QStringList, keys);
    QFETCH(int, row);
    const QStringList entries = {"Кировск", "Москва", "Мурманск", "Пермь",
                                 "Abakan"};
    kavrel::TypeAhead type_ahead([] { return std::chrono::milliseconds(0); });
    std::optional<int> found;
    for (const QString& key : keys) {
      found = type_ahead.Key(key == "\b" ? QString() : key, key == "\b",
                             static_cast<int>(entries.size()),
                             [&](int i) { return entries[i]; });
    }
    QCOMPARE(found.value_or(-1), row);
  }

  void restartsOnlyAfterMoreThanHalfASecond() {
    std::chrono::milliseconds now(0);
    kavrel::TypeAhead type_ahead([&] { return now; });
    const auto key = [&](const QString& text) {
      type_ahead.Key(text, false, 0, [](int) { return QString(); });
      return type_ahead.prefix();
    };
    QCOMPARE(key("a"), QString("a"));
    now += std::chrono::milliseconds(500);
    QCOMPARE(key("b"), QString("ab"));
    now += std::chrono::milliseconds(501);
    QCOMPARE(key("c"), QString("c"));
  }

  void titlesTheBoxWithTheProgramName_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/usr/bin/kavrel"
                           << "kavrel";
    QTest::newRow("upper case") << "/opt/KAVREL.bin"
                                << "Kavrel";
    QTest::newRow("first dot") << "View.er.exe"
                               << "View";
    QTest::newRow("mixed case") << "KaVrel"
                                << "Kavrel";
    QTest::newRow("one letter") << "k"
                                << "k";
  }

  void titlesTheBoxWithTheProgramName() {
    QFETCH(QString, program);
    QFETCH(QString, title);
    QCOMPARE(kavrel::ApplicationTitle(program), title);
  }

  void endsTheTextWithAPeriodAfterALetter_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("letter") << "No such file or directory"
                            << "No such file or directory.";
    QTest::newRow("parenthesis") << "out of bounds (-1)"
                                 << "out of bounds (-1)";
    QTest::newRow("period") << "Done."
                            << "Done.";
    QTest::newRow("digit") << "code 7"
                           << "code 7.";
    QTest::newRow("quote") << "'x' is not valid'"
                           << "'x' is not valid'";
    QTest::newRow("cyrillic") << "ошибка"
                              << "ошибка.";
    QTest::newRow("empty") << ""
                           << "";
  }

  void endsTheTextWithAPeriodAfterALetter() {
    QFETCH(QString, message);
    QFETCH(QString, text);
    QCOMPARE(kavrel::ErrorBoxText(message), text);
  }
};

QTEST_GUILESS_MAIN(TypeAheadTest)
#include "type_ahead_test.moc"
