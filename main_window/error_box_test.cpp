// Tests of the error box: its title, its text, and how it shows them.
#include "main_window/error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class ErrorBoxTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs the method of the same name without "_data" once for each row added here.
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
    // A single character skips the lower-casing step, which needs at least two.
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
    // The closing parenthesis has code 0x29, below the period's 0x2E, so nothing is appended. The
    // apostrophe (0x27) in the "quote" row behaves the same.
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
    // An empty message has no last character to look at and must come back empty.
    QTest::newRow("empty") << ""
                           << "";
  }

  void endsTheTextWithAPeriodAfterALetter() {
    QFETCH(QString, message);
    QFETCH(QString, text);
    QCOMPARE(kavrel::ErrorBoxText(message), text);
  }

  // What the file holds shows as it is, never as markup.
  void showsTheMessageAsPlainText() {
    // Starts as a value other than the expected one, so the test fails if the timer's code never
    // reads the box.
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    // ShowErrorBox blocks until its box closes, so this is queued first and runs in the box's
    // event loop.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box != nullptr);
      format = box->textFormat();
      text = box->text();
      // Closes the box, which lets ShowErrorBox return to the checks below.
      box->button(QMessageBox::Ok)->click();
    });
    kavrel::ShowErrorBox(nullptr, "'1.1.1.1-1.1.1.0<b>x' is not valid");
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(text, QString("'1.1.1.1-1.1.1.0<b>x' is not valid."));
  }
};

QTEST_MAIN(ErrorBoxTest)
#include "error_box_test.moc"
