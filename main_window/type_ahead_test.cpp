// Tests of type-ahead: which entry a typed prefix selects, and when the
// prefix starts afresh.
#include "main_window/type_ahead.h"

#include <QtTest>

class TypeAheadTest : public QObject {
  Q_OBJECT

 private slots:
  void findsTheFirstEntryWithThePrefix_data() {
    QTest::addColumn<QStringList>("keys");  // "\b" is Backspace
    QTest::addColumn<int>("row");           // -1: nothing found
    QTest::newRow("empty prefix") << QStringList{"\b"} << 0;
    QTest::newRow("first letter") << QStringList{"м"} << 1;
    QTest::newRow("upper case") << QStringList{"М", "У"} << 2;
    // "aB" finds "Abakan", so letter case is ignored both ways.
    QTest::newRow("latin") << QStringList{"a", "B"} << 4;
    QTest::newRow("no entry") << QStringList{"ж"} << -1;
    QTest::newRow("backspace") << QStringList{"м", "у", "\b"} << 1;
    // The prefix goes "м", "мж" (no entry), then "м" again, which shows that a missed character is
    // kept until Backspace removes it.
    QTest::newRow("after a miss") << QStringList{"м", "ж", "\b"} << 1;
  }

  void findsTheFirstEntryWithThePrefix() {
    QFETCH(QStringList, keys);
    QFETCH(int, row);
    const QStringList entries = {"Кировск", "Москва", "Мурманск", "Пермь",
                                 "Abakan"};
    // A clock that stands still, so the keys of a row always build one prefix.
    kavrel::TypeAhead type_ahead([] { return std::chrono::milliseconds(0); });
    std::optional<int> found;
    for (const QString& key : keys) {
      // Each key overwrites the result, so only the one after the last key is compared.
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
      // With no entries the search never calls the text function; only the prefix is of interest
      // here.
      type_ahead.Key(text, false, 0, [](int) { return QString(); });
      return type_ahead.prefix();
    };
    QCOMPARE(key("a"), QString("a"));
    // Exactly the limit still continues the prefix; one millisecond more, below, restarts it.
    now += std::chrono::milliseconds(500);
    QCOMPARE(key("b"), QString("ab"));
    now += std::chrono::milliseconds(501);
    QCOMPARE(key("c"), QString("c"));
  }
};

QTEST_GUILESS_MAIN(TypeAheadTest)
#include "type_ahead_test.moc"
