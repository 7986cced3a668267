// Tests that Qt's own texts follow the user's language: the text box's
// context menu as the user sees it.
#include "main_window/qt_translations.h"

#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTranslator>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

// The texts of the actions of a text box's context menu, without their
// accelerators' ampersands.
QStringList ContextMenuTexts() {
  // The menu takes its texts when it is built, so each call makes a new one, and a translation
  // must be installed before the call.
  QPlainTextEdit text_box(QStringLiteral("text"));
  // The caller owns the menu that createStandardContextMenu returns.
  const std::unique_ptr<QMenu> menu(text_box.createStandardContextMenu());
  QStringList texts;
  for (const QAction* action : menu->actions()) {
    texts.append(action->text().remove(QLatin1Char('&')));
  }
  return texts;
}

// InstallQtTranslations makes the application the parent of its translators, which is how they are
// found here.
void RemoveTranslations() {
  for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
}

}  // namespace

class QtTranslationsTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs after every data row too; otherwise the German texts would still be installed when the
  // English row expects "Copy".
  void cleanup() { RemoveTranslations(); }

  void translatesTheContextMenu_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("copy");
    QTest::newRow("Russian") << "ru_RU" << true << "Копировать";
    QTest::newRow("German") << "de_DE" << true << "Kopieren";
    QTest::newRow("English") << "en_US" << false << "Copy";
    QTest::newRow("no translation") << "zu_ZA" << false << "Copy";
  }

  void translatesTheContextMenu() {
    QFETCH(QString, locale);
    QFETCH(bool, installed);
    QFETCH(QString, copy);
    QCOMPARE(kavrel::InstallQtTranslations(*qApp, QLocale(locale)), installed);
    const QStringList texts = ContextMenuTexts();
    QVERIFY2(std::any_of(texts.begin(), texts.end(),
                         [&](const QString& text) {
                           // A tab parts the text from its shortcut, as in "Copy", tab, "Ctrl+C";
                           // including it makes the whole word match, not just the start of a
                           // longer one.
                           return text.startsWith(copy + QLatin1Char('\t'));
                         }),
             qPrintable(texts.join(QLatin1String(", "))));
  }

  // Run with LANG=ru_RU.UTF-8 and with LANG=en_US.UTF-8: the system's
  // locale picks the translation.
  void followsTheSystemLanguage() {
    // The result is not checked, as it depends on the language the test runs in.
    kavrel::InstallQtTranslations(*qApp);
    const QString language = qEnvironmentVariable("LANG");
    if (!language.startsWith(QLatin1String("ru")) &&
        !language.startsWith(QLatin1String("en"))) {
      QSKIP("for LANG=ru_RU.UTF-8 and LANG=en_US.UTF-8");
    }
    const QString copy =
        language.startsWith(QLatin1String("ru")) ? "Копировать" : "Copy";
    // The filter matches anywhere in a text, so exactly one action may contain the word.
    QVERIFY2(ContextMenuTexts().filter(copy).size() == 1,
             qPrintable(language + ": " + ContextMenuTexts().join(", ")));
  }
};

QTEST_MAIN(QtTranslationsTest)
#include "qt_translations_test.moc"
